// html_text.h - text made safe for the report page. Nothing else of the
// page lives here, so the page and its plots can both stand on it.
#pragma once

#include <string>

// Text made safe for HTML, in text and in quoted attributes; bytes that are
// not UTF-8 (a file name may hold any) become U+FFFD.
std::string EscapeHtml(const std::string& text);
