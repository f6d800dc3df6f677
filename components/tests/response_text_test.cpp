// The web fetcher's reading of a response by lines and by HTML elements, over sources
// that hand out the bytes in pieces of every size.
#include "ResponseText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace kestrine;

namespace {

// A response cut into reads of `chunk` bytes; `failAt` makes the read at that offset fail.
ResponseBuffer::Source Chunked(const std::string& data, std::size_t chunk, std::size_t failAt = std::string::npos) {
    // The read position lives on the heap, so copies of the lambda advance one shared counter
    // instead of starting over. The data itself is captured by value, which lets callers pass
    // temporaries.
    auto offset = std::make_shared<std::size_t>(0);
    return [=](char* bytes, std::size_t capacity, std::size_t& got) {
        // Checked before the read: with chunk 2 and failAt 4, the reads at 0 and 2 succeed and the
        // one at 4 fails. The default npos lies beyond any offset.
        if (*offset >= failAt) return false;
        // Once the data is used up, got is 0 and the result still true; that is how the end
        // differs from a failure.
        got = std::min({capacity, chunk, data.size() - *offset});
        data.copy(bytes, got, *offset);
        *offset += got;
        return true;
    };
}

}  // namespace

TEST(ResponseLines, KeepLineEndsAndMarkTheEnd) {
    // One byte at a time splits CR from LF, three bytes end the first read exactly behind "a\r\n",
    // and 4096 delivers everything at once.
    for (std::size_t chunk : {1u, 3u, 4096u}) {
        SCOPED_TRACE(chunk);
        ResponseBuffer buffer;
        const auto source = Chunked("a\r\nb\n\nlast", chunk);
        const std::vector<std::string> lines = {"a\r\n", "b\n", "\n", "last"};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Piece piece = ReadLine(buffer, source);
            EXPECT_EQ(piece.bytes, lines[i]);
            EXPECT_EQ(piece.ended, i + 1 == lines.size());
            EXPECT_FALSE(piece.failed);
        }
    }
}

TEST(ResponseLines, LongLinesComeInPiecesOfTheLimit) {
    ResponseBuffer buffer;
    // 5001 bytes: the first piece takes 4096 out of five reads, leaving 904 letters in the buffer,
    // and the newline comes with the sixth read.
    const auto source = Chunked(std::string(5000, 'x') + "\n", 1000);
    EXPECT_EQ(ReadLine(buffer, source).bytes.size(), 4096u);
    const Piece rest = ReadLine(buffer, source);
    EXPECT_EQ(rest.bytes, std::string(904, 'x') + "\n");
}

TEST(ResponseLines, AFailedReadIsNotTheEnd) {
    ResponseBuffer buffer;
    const Piece piece = ReadLine(buffer, Chunked("abcdef", 2, 4));
    EXPECT_TRUE(piece.failed);
    EXPECT_FALSE(piece.ended);
    // The bytes that arrived before the failure are still handed over.
    EXPECT_EQ(piece.bytes, "abcd");
}

TEST(ResponseElements, TagsTextAndComments) {
    const struct {
        std::string html;
        std::vector<std::pair<std::string, bool>> elements;
    } cases[] = {
        {"<p>Hi</p>\nx", {{"<p>", true}, {"Hi", false}, {"</p>", true}, {"x", false}}},
        {"<!-- b> -- > -->t", {{"<!-- b> -- > -->", true}, {"t", false}}},
        {"a\r\nb", {{"a\n", false}, {"b", false}}},
        {"<a\nb>", {{"<a b>", true}}},
        {"<a \nb>", {{"<a b>", true}}},
        {"<a<b>", {{"<a", true}, {"b>", false}}},
        {"<x-->y>", {{"<x-->", true}, {"y>", false}}},
        {"text\n\nmore", {{"text\n", false}, {"\n", false}, {"more", false}}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {1u, 4096u}) {
            SCOPED_TRACE(c.html + " in pieces of " + std::to_string(chunk));
            ResponseBuffer buffer;
            const auto source = Chunked(c.html, chunk);
            // Tells ReadElement whether the element before was a tag. A line end right after a tag
            // is dropped, as in "</p>\nx", while one after text is kept, as in "text\n\nmore".
            bool previous = false;
            for (const auto& [bytes, tag] : c.elements) {
                bool isTag = false;
                const Piece piece = ReadElement(buffer, source, previous, isTag);
                EXPECT_EQ(piece.bytes, bytes);
                EXPECT_EQ(isTag, tag);
                previous = isTag;
            }
        }
    }
}

TEST(ResponseBuffer, UnreadIsWhatWasNotTaken) {
    ResponseBuffer buffer;
    const auto source = Chunked("one\ntwo\nthree", 4096);
    EXPECT_EQ(ReadLine(buffer, source).bytes, "one\n");
    // The single read brought in all 13 bytes; the first line took 4, so 9 remain.
    EXPECT_EQ(buffer.Unread(), "two\nthree");
}
