#pragma once
// The names web content gives text encodings ("latin1", "x-gbk",
// "utf-16"), each the label of one encoding, as the WHATWG Encoding
// Standard lists them. A header's or a sheet's charset names an encoding
// only by one of these labels; any other name is none. Pure functions,
// safe from any thread.

#include <string_view>

namespace kest::web {

// The encoding `label` names, by its name in the Encoding Standard in
// lower case ("windows-1252" for "Latin1", "gbk" for "x-gbk", "utf-16le"
// for "utf-16"), the label's case and the ASCII blanks around it ignored;
// empty for a label that names none (an unknown or empty one).
std::string_view encodingOfLabel(std::string_view label);

}  // namespace kest::web
