// The file layer's part that is the same on every system: the table of open
// files by number, and reading and writing lines through the buffers. What
// reaches the disk is the system's side (platform/posix/, platform/win32/).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/detail/FileTable.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

namespace platform {

namespace detail {

std::map<int, std::unique_ptr<OpenFile>>& Files() {
    static std::map<int, std::unique_ptr<OpenFile>> table;
    return table;
}

OpenFile& FileFor(int number, OpenMode mode) {
    auto it = Files().find(number);
    if (it == Files().end()) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(number));
    if (it->second->mode != mode) Raise(Err::BadFileMode, it->second->hostPath);
    return *it->second;
}

void AddReplacementFiles(int inputNumber, std::unique_ptr<OpenFile>& input, int outputNumber,
                         std::unique_ptr<OpenFile>& output) {
    // The entries are made apart (the one step that allocates), then filled
    // and spliced into the table, which moves no file and allocates nothing.
    std::map<int, std::unique_ptr<OpenFile>> entries;
    if (input) entries.emplace(inputNumber, nullptr);
    entries.emplace(outputNumber, nullptr);
    if (input) entries.find(inputNumber)->second = std::move(input);
    entries.find(outputNumber)->second = std::move(output);
    Files().merge(entries);
}

}  // namespace detail

namespace {

using namespace detail;

// Makes sure at least `want` bytes lie ahead in the buffer, or all that is
// left of the file; returns how many lie ahead.
std::size_t ahead(OpenFile& f, std::size_t want) {
    if (f.len - f.pos >= want) return f.len - f.pos;
    if (f.pos > 0) {
        std::memmove(f.in.data(), f.in.data() + f.pos, f.len - f.pos);
        f.len -= f.pos;
        f.pos = 0;
    }
    while (f.len < want) {
        const std::size_t got = ReadSome(f, f.in.data() + f.len, f.in.size() - f.len);
        if (got == 0) break;
        f.len += got;
    }
    return f.len - f.pos;
}

bool fill(OpenFile& f) { return ahead(f, 1) > 0; }

// The first CR or LF in [start, end), or end.
const char* lineEnd(const char* start, const char* end) {
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (!lf) lf = end;
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(lf - start)));
    return cr ? cr : lf;
}

// Consumes the next line, handing its bytes (without the line end) to
// `piece` one buffer at a time, so that a line of any length takes no more
// memory than the buffer.
template <class Piece>
void consumeLine(OpenFile& f, Piece piece) {
    if (!fill(f)) Raise(Err::InputPastEndOfFile, f.hostPath);
    while (fill(f)) {
        const char* start = f.in.data() + f.pos;
        const char* end = f.in.data() + f.len;
        const char* stop = lineEnd(start, end);
        f.pos += static_cast<std::size_t>(stop - start);
        if (stop != start) piece(start, static_cast<std::size_t>(stop - start));
        if (stop == end) continue;
        ++f.pos;
        if (*stop == '\r' && fill(f) && f.in[f.pos] == '\n') ++f.pos;
        return;
    }
}

// Makes room in `line` for `need` more bytes. When the line must move to a
// larger buffer, that buffer also holds the `rest` of the file's bytes at the
// rate at which the `raw` bytes read so far grew in decoding (characters
// beyond ASCII take two or three bytes), and a little more for a rate that
// varies, so that the line moves once (an ASCII line exactly once).
void makeRoom(std::string& line, std::size_t need, std::size_t raw, std::size_t rest) {
    if (line.capacity() - line.size() >= need) return;
    const std::size_t decoded = line.size() + need;
    std::size_t more = 0;
    if (rest > 0) {
        const double rate = static_cast<double>(decoded) / static_cast<double>(raw);
        more = static_cast<std::size_t>(static_cast<double>(rest) * rate);
        if (decoded > raw) more += rest / 32 + kBufferSize;
    }
    std::string grown;
    grown.reserve(decoded + more);
    AdviseLargeBuffer(grown.data(), grown.capacity());
    grown.append(line);
    line.swap(grown);
}

}  // namespace

bool EndOfFile(int fileNumber) { return !fill(FileFor(fileNumber, OpenMode::Input)); }

std::string LineInput(int fileNumber) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Input);
    if (!fill(f)) Raise(Err::InputPastEndOfFile, f.hostPath);
    // The line is decoded piece by piece, a buffer at a time, into its final
    // string, which is made large enough for the rest of the file when a
    // piece first does not fit: a line of any length is held once, without a
    // copy of it on the way or room for twice of it.
    std::string line;
    std::size_t raw = 0;  // bytes of the line read so far
    auto take = [&](std::string_view piece, bool more) {
        raw += piece.size();
        const std::size_t need = DecodedWindows1252Size(piece);
        if (line.capacity() - line.size() < need) makeRoom(line, need, raw, more ? BytesLeft(f) : 0);
        AppendDecodedWindows1252(line, piece);
    };
    while (fill(f)) {
        const char* start = f.in.data() + f.pos;
        const char* end = f.in.data() + f.len;
        const char* stop = lineEnd(start, end);
        f.pos += static_cast<std::size_t>(stop - start);
        take(std::string_view(start, static_cast<std::size_t>(stop - start)), stop == end);
        if (stop == end) continue;
        ++f.pos;
        if (*stop == '\r' && fill(f) && f.in[f.pos] == '\n') ++f.pos;
        break;
    }
    // The room it was given beyond its end was never touched and takes no
    // memory, only addresses; a line much shorter than what followed it
    // gives them back (a copy of the line), others keep them.
    constexpr std::size_t kKeptRoom = 8u << 20;
    if (line.capacity() - line.size() > std::max(line.size(), kKeptRoom)) line.shrink_to_fit();
    return line;
}

std::string_view PeekBytes(int fileNumber, std::size_t count) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Input);
    if (count > kBufferSize) count = kBufferSize;
    const std::size_t got = ahead(f, count);
    return std::string_view(f.in.data() + f.pos, got < count ? got : count);
}

bool NextLineIs(int fileNumber, std::string_view text) {
    const std::optional<std::string> bytes = EncodeWindows1252(text);
    if (!bytes || bytes->size() >= kBufferSize) return false;
    const std::string_view next = PeekBytes(fileNumber, bytes->size() + 1);
    if (next.substr(0, bytes->size()) != *bytes) return false;
    return next.size() == bytes->size() || next.back() == '\r' || next.back() == '\n';
}

void SkipLine(int fileNumber) {
    consumeLine(FileFor(fileNumber, OpenMode::Input), [](const char*, std::size_t) {});
}

void CopyLine(int inputNumber, int outputNumber) {
    OpenFile& in = FileFor(inputNumber, OpenMode::Input);
    OpenFile& out = FileFor(outputNumber, OpenMode::Output);
    consumeLine(in, [&](const char* bytes, std::size_t size) {
        out.out.append(bytes, size);
        if (out.out.size() >= kBufferSize) WriteOut(out);
    });
    out.out += "\r\n";
    if (out.out.size() >= kBufferSize) WriteOut(out);
}

void PrintLine(int fileNumber, std::string_view text) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Output);
    const std::size_t before = f.out.size();
    if (!AppendWindows1252(f.out, text)) {
        f.out.resize(before);
        Raise(Err::InvalidProcedureCall, f.hostPath + ": a character that Windows-1252 cannot hold");
    }
    f.out += "\r\n";
    if (f.out.size() >= kBufferSize) WriteOut(f);
}

bool IsOpen(int fileNumber) { return Files().count(fileNumber) != 0; }

}  // namespace platform
