#include "vrprocessor/tablegen/table_writer.h"

namespace vrprocessor::tablegen {

void write_float_table(FILE* f, const char* name, const char* size, const std::vector<float>& v) {
    std::fprintf(f, "const float %s[%s] = {\n", name, size);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == 0.0f)
            std::fputs("0,", f);
        else
            std::fprintf(f, "%a,", static_cast<double>(v[i]));
        if (i % 8 == 7) std::fputc('\n', f);
    }
    std::fputs("};\n\n", f);
}

}  // namespace vrprocessor::tablegen
