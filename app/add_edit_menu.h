// The Add/Edit menu: add, edit, delete and list, for the callers let in from the main menu.
#pragma once

void add_edit_menu();
