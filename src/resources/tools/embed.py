#!/usr/bin/env python3
"""Writes a C++ file holding each input file as a byte array."""
import sys

out, names = sys.argv[1], sys.argv[2:]
with open(out, "w") as f:
    f.write("// Generated at build time; do not edit.\n#include <cstddef>\n\nnamespace tvl::embedded {\n")
    for pair in names:
        symbol, path = pair.split("=", 1)
        data = open(path, "rb").read()
        f.write(f"extern const unsigned char {symbol}[];\nextern const std::size_t {symbol}_size;\n")
        f.write(f"alignas(4) const unsigned char {symbol}[] = {{\n")
        for i in range(0, len(data), 24):
            f.write(",".join(str(b) for b in data[i:i + 24]) + ",\n")
        f.write(f"}};\nconst std::size_t {symbol}_size = {len(data)};\n")
    f.write("}  // namespace tvl::embedded\n")
