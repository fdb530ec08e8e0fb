// Deleting one record of the list, asked for on the Add/Edit menu's own screen.
#pragma once

void delete_record();
