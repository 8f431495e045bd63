// result_text.h - every result code a run can end with, in words.
#pragma once

#include <cstdint>
#include <string>

// "statistics file not found: run analyze first" for -43, and so on; a code
// nobody defined reads "the filter module failed (code N)".
std::string ResultText(std::int16_t code);
