#pragma once
// Writes generated tables as C++ source: floats as exact hexadecimal literals, eight to a line,
// so that the same values always give the same bytes.
#include <cstdio>
#include <vector>

namespace vrprocessor::tablegen {

// `const float name[size] = { ... };` where size is the text given (a constant expression).
void write_float_table(FILE* f, const char* name, const char* size, const std::vector<float>& v);

}  // namespace vrprocessor::tablegen
