// embed_files: files as byte tables in C++ source, for a program that carries them inside.
//   embed_files OUT.cpp NAME=FILE...
// writes, in namespace embedded, `const uint8_t NAME[]` with FILE's bytes and
// `const std::size_t NAME_size`, both with external linkage.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/generators/byte_array.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embed_files OUT.cpp NAME=FILE...\n");
    return 2;
  }
  std::ostringstream out;
  out << "// Made by embed_files at build time.\n#include <cstddef>\n#include <cstdint>\n\n"
         "namespace embedded {\n";
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    const auto eq = item.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "embed_files: %s: not NAME=FILE\n", argv[i]);
      return 2;
    }
    const std::string name = item.substr(0, eq), path = item.substr(eq + 1);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "embed_files: cannot read %s\n", path.c_str());
      return 1;
    }
    out << "extern const uint8_t " << name << "[] = {\n";
    WriteByteRows(out, bytes.data(), bytes.size(), 16, "    ",
                  [](std::size_t) { return std::string(",\n"); });
    out << "};\nextern const std::size_t " << name << "_size = " << bytes.size() << ";\n";
  }
  out << "}  // namespace embedded\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  if (!file.flush()) {
    std::fprintf(stderr, "embed_files: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
