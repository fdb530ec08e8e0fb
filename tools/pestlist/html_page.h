// The list as one self-contained web page: the door's ANSI bulletin, its colours on black, its box lines as characters.
#pragma once

#include <string>

namespace pestlist {

// The page that shows `ansi_bulletin` (the door's ANSI bulletin, code page
// 437) as a terminal shows it: no scripts and nothing from outside, every
// text escaped, lines that wrap at blanks on a narrow screen.
std::string html_page(const std::string& ansi_bulletin);

}  // namespace pestlist
