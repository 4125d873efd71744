// A member past 4 GiB, as a docx body of a document of about 1 GB becomes:
// its data descriptor and central record carry Zip64 sizes, and unzip -t
// and Python's zipfile read the whole archive back, CRC-32 and all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/office/zip_writer.h"
#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"

namespace fft::formats {
namespace {

TEST(ZipWriterLong, AMemberPastFourGiB) {
    char path[] = "/tmp/fft-zip64-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string file(path);
    {
        DescriptorSink descriptor(fd);
        OutputStream out(descriptor);
        ZipWriter zip(out);
        EXPECT_TRUE(zip.AddDeflated("first.xml", "<a/>"));
        ByteSink& sink = zip.StartDeflated("large.xml");
        // Paragraphs that differ, so the data is not one long run.
        std::string piece;
        for (int i = 0; piece.size() < (size_t{1} << 20); ++i) {
            piece += "<w:p><w:r><w:t>" + std::to_string(i * 7919 % 100003) + "</w:t></w:r></w:p>";
        }
        uint64_t written = 0;
        while (written < (uint64_t{9} << 29)) {  // 4.5 GiB
            ASSERT_EQ(sink.Write(piece), 0);
            written += piece.size();
        }
        EXPECT_TRUE(zip.EndMember());
        EXPECT_TRUE(zip.AddDeflated("last.xml", "<z/>"));
        EXPECT_TRUE(zip.Finish());
        EXPECT_TRUE(out.Finish());
    }
    close(fd);
    if (std::system("command -v unzip >/dev/null") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq " + file).c_str()), 0) << "unzip -t";
    }
    if (std::system("command -v python3 >/dev/null") == 0) {
        const std::string check =
            "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]);"
            " i = z.getinfo(\"large.xml\");"
            " sys.exit(z.testzip() is not None or i.file_size < 1 << 32"
            " or z.namelist() != [\"first.xml\", \"large.xml\", \"last.xml\"])' " +
            file;
        EXPECT_EQ(std::system(check.c_str()), 0) << "Python's zipfile";
    }
    unlink(path);
}

}  // namespace
}  // namespace fft::formats
