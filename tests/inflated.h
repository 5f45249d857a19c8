// The data of a zlib stream, for the tests that read back what the document compressed.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

/// The data of a zlib stream, which must end exactly where the bytes end.
inline std::string inflated(std::string_view packed) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        ADD_FAILURE() << "inflateInit";
        return {};
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    std::vector<char> block(256 * 1024);
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(block.data());
        zs.avail_out = static_cast<uInt>(block.size());
        status = inflate(&zs, Z_NO_FLUSH);
        out.append(block.data(), block.size() - zs.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END) << zs.msg;
    EXPECT_EQ(zs.avail_in, 0u) << "bytes after the stream's end";
    inflateEnd(&zs);
    return out;
}
