// A strict reader of the zip archives the office package writes, for the
// tests: it finds the members through the central directory (and its Zip64
// records), and for each checks the local header against the central
// record, the data descriptor against the data where the header announces
// one, and the CRC-32 of the inflated bytes. Every disagreement is a test
// failure.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fft::formats::testing {

struct ZipMember {
    std::string name;
    std::string bytes;
    bool stored = false;
    uint16_t flags = 0;
    uint16_t localExtraSize = 0;  // the local header's extra field
    bool zip64 = false;           // its central record has a Zip64 extra field
};

struct ZipArchive {
    std::vector<ZipMember> members;
    bool zip64End = false;  // the archive ends in Zip64 records
};

inline uint64_t ZipField(std::string_view bytes, uint64_t at, int size) {
    uint64_t v = 0;
    if (at + size > bytes.size()) {
        ADD_FAILURE() << "a field past the archive's end at " << at;
        return 0;
    }
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The raw deflate data inflated; a failure when it is not whole.
inline std::string Inflate(std::string_view data, uint64_t size) {
    std::string out(size, '\0');
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << "deflate data not whole";
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the deflate data";
    EXPECT_EQ(z.avail_out, 0u) << "less data than the sizes say";
    inflateEnd(&z);
    return out;
}

inline ZipArchive ReadZip(std::string_view a) {
    ZipArchive archive;
    constexpr uint64_t kEndSize = 22;
    if (a.size() < kEndSize || ZipField(a, a.size() - kEndSize, 4) != 0x06054b50) {
        ADD_FAILURE() << "no end of central directory record at the end";
        return archive;
    }
    const uint64_t end = a.size() - kEndSize;
    uint64_t count = ZipField(a, end + 10, 2);
    uint64_t directorySize = ZipField(a, end + 12, 4);
    uint64_t directory = ZipField(a, end + 16, 4);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directory == 0xFFFFFFFF) {
        archive.zip64End = true;
        EXPECT_EQ(ZipField(a, end - 20, 4), 0x07064b50u) << "no Zip64 locator";
        const uint64_t zip64End = ZipField(a, end - 12, 8);
        EXPECT_EQ(zip64End, end - 20 - 56) << "the Zip64 end record is not before its locator";
        EXPECT_EQ(ZipField(a, zip64End, 4), 0x06064b50u) << "no Zip64 end record";
        count = ZipField(a, zip64End + 32, 8);
        directorySize = ZipField(a, zip64End + 40, 8);
        directory = ZipField(a, zip64End + 48, 8);
        EXPECT_EQ(directory + directorySize, zip64End);
    } else {
        EXPECT_EQ(directory + directorySize, end);
    }
    uint64_t at = directory;
    uint64_t dataEnd = 0;  // where the last member's bytes end
    for (uint64_t i = 0; i < count; ++i) {
        if (ZipField(a, at, 4) != 0x02014b50) {
            ADD_FAILURE() << "no central directory record " << i;
            return archive;
        }
        ZipMember m;
        m.flags = static_cast<uint16_t>(ZipField(a, at + 8, 2));
        const uint64_t method = ZipField(a, at + 10, 2);
        const uint64_t crc = ZipField(a, at + 16, 4);
        uint64_t compressed = ZipField(a, at + 20, 4);
        uint64_t size = ZipField(a, at + 24, 4);
        const uint64_t nameSize = ZipField(a, at + 28, 2);
        const uint64_t extraSize = ZipField(a, at + 30, 2);
        const uint64_t commentSize = ZipField(a, at + 32, 2);
        uint64_t offset = ZipField(a, at + 42, 4);
        m.name = a.substr(at + 46, nameSize);
        const bool largeSizes = compressed == 0xFFFFFFFF || size == 0xFFFFFFFF;
        // The Zip64 extra field: the sizes and offset too large for their
        // places, in this order.
        for (uint64_t e = at + 46 + nameSize; e + 4 <= at + 46 + nameSize + extraSize;) {
            const uint64_t id = ZipField(a, e, 2);
            const uint64_t length = ZipField(a, e + 2, 2);
            if (id == 0x0001) {
                m.zip64 = true;
                uint64_t v = e + 4;
                for (uint64_t* field : {&size, &compressed, &offset}) {
                    if (*field != 0xFFFFFFFF) continue;
                    *field = ZipField(a, v, 8);
                    v += 8;
                }
                EXPECT_EQ(v, e + 4 + length) << m.name << ": Zip64 extra field of another size";
            }
            e += 4 + length;
        }
        EXPECT_TRUE(compressed != 0xFFFFFFFF && size != 0xFFFFFFFF && offset != 0xFFFFFFFF)
            << m.name << ": a field too large without its Zip64 value";
        at += 46 + nameSize + extraSize + commentSize;

        // The local header agrees with the central record.
        EXPECT_EQ(ZipField(a, offset, 4), 0x04034b50u) << m.name;
        EXPECT_EQ(ZipField(a, offset + 6, 2), m.flags) << m.name;
        EXPECT_EQ(ZipField(a, offset + 8, 2), method) << m.name;
        const uint64_t localName = ZipField(a, offset + 26, 2);
        m.localExtraSize = static_cast<uint16_t>(ZipField(a, offset + 28, 2));
        EXPECT_EQ(a.substr(offset + 30, localName), m.name);
        const bool described = (m.flags & 0x0008) != 0;
        if (!described) {
            EXPECT_EQ(ZipField(a, offset + 14, 4), crc) << m.name;
            EXPECT_EQ(ZipField(a, offset + 18, 4), compressed) << m.name;
            EXPECT_EQ(ZipField(a, offset + 22, 4), size) << m.name;
        }
        const uint64_t data = offset + 30 + localName + m.localExtraSize;
        EXPECT_GE(data, dataEnd) << m.name << ": overlaps the member before it";
        dataEnd = data + compressed;
        if (described) {
            // The data descriptor: its signature, the CRC-32 and the sizes,
            // 8 bytes each where either passes 32 bits.
            EXPECT_EQ(ZipField(a, dataEnd, 4), 0x08074b50u) << m.name;
            EXPECT_EQ(ZipField(a, dataEnd + 4, 4), crc) << m.name;
            const int width = largeSizes ? 8 : 4;
            EXPECT_EQ(ZipField(a, dataEnd + 8, width), compressed) << m.name;
            EXPECT_EQ(ZipField(a, dataEnd + 8 + width, width), size) << m.name;
            dataEnd += 8 + 2 * width;
        }
        if (dataEnd > a.size()) {
            ADD_FAILURE() << m.name << ": past the archive's end";
            return archive;
        }
        m.stored = method == 0;
        EXPECT_TRUE(method == 0 || method == 8) << m.name << ": method " << method;
        m.bytes = m.stored ? std::string(a.substr(data, compressed))
                           : Inflate(a.substr(data, compressed), size);
        EXPECT_EQ(m.bytes.size(), size) << m.name;
        EXPECT_EQ(crc32_z(0, reinterpret_cast<const Bytef*>(m.bytes.data()), m.bytes.size()), crc)
            << m.name << ": CRC-32";
        archive.members.push_back(std::move(m));
    }
    EXPECT_EQ(dataEnd, directory) << "bytes between the last member and the central directory";
    return archive;
}

}  // namespace fft::formats::testing
