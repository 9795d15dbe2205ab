#pragma once
// Writes generated tables as C++ source: floats as exact hexadecimal literals, eight to a line,
// so that the same values always give the same bytes.
#include <cstdio>
#include <functional>
#include <vector>

namespace vrprocessor::tablegen {

// `const float name[size] = { ... };` where size is the text given (a constant expression).
void write_float_table(FILE* f, const char* name, const char* size, const std::vector<float>& v);

// Writes the generated source file `path`: a comment naming `generator`, an include of `header`,
// then the tables that `body` writes, inside namespace vrprocessor::stored. The file appears only
// once it is complete (written to path.tmp, then renamed). False with a message on stderr.
bool write_table_source(const char* path, const char* generator, const char* header,
                        const std::function<void(FILE*)>& body);

}  // namespace vrprocessor::tablegen
