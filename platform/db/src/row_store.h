#pragma once
// Rows read from the engine, packed one after another into large blocks. Each cell is a tag
// byte followed by its data (8 bytes for numbers and date-times, a varint length and the
// bytes for text and binary, nothing for null), so a row costs little more than its data
// and reading a million rows makes a few hundred allocations instead of millions.

#include "db/value.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace db {

class RowStore {
public:
    enum Tag : unsigned char { Null, Int, Float, Text, Date, Blob };

    // The packed form of a row, written by a backend straight from its result buffers.
    static void putVarint(std::string& out, std::uint64_t n)
    {
        while (n >= 0x80) {
            out.push_back(static_cast<char>((n & 0x7f) | 0x80));
            n >>= 7;
        }
        out.push_back(static_cast<char>(n));
    }
    static void putNull(std::string& out) { out.push_back(static_cast<char>(Null)); }
    static void putInt(std::string& out, std::int64_t v) { put8(out, Int, &v); }
    static void putFloat(std::string& out, double v) { put8(out, Float, &v); }
    static void putDate(std::string& out, double v) { put8(out, Date, &v); }
    static void putBytes(std::string& out, Tag tag, const void* data, std::size_t n)
    {
        out.push_back(static_cast<char>(tag));
        putVarint(out, n);
        out.append(static_cast<const char*>(data), n);
    }
    static void putValue(std::string& out, const Value& v)
    {
        switch (v.kind()) {
        case Value::Kind::Null: putNull(out); break;
        case Value::Kind::Integer: putInt(out, v.asInt()); break;
        case Value::Kind::Float: putFloat(out, v.asFloat()); break;
        case Value::Kind::DateTime: putDate(out, v.asFloat()); break;
        case Value::Kind::Text: putBytes(out, Text, v.textPtr()->data(), v.textPtr()->size()); break;
        case Value::Kind::Blob: putBytes(out, Blob, v.bytesPtr()->data(), v.bytesPtr()->size()); break;
        }
    }
    struct Ref {
        std::uint32_t block, offset, size;
    };
    Ref addPacked(const std::string& packed) { return place(packed.data(), packed.size()); }

    Ref add(const std::vector<Value>& row)
    {
        scratch_.clear();
        for (const Value& v : row) putValue(scratch_, v);
        return place(scratch_.data(), scratch_.size());
    }

    Value cell(const Ref& r, int index) const
    {
        const unsigned char* p = data(r);
        for (int i = 0; i < index; ++i) p = skip(p);
        return decode(p);
    }

    void all(const Ref& r, std::size_t count, std::vector<Value>& out) const
    {
        out.resize(count);
        const unsigned char* p = data(r);
        for (std::size_t i = 0; i < count; ++i) p = decodeInto(p, out[i]);
    }

    std::size_t bytesHeld() const { return held_; }

private:
    static void put8(std::string& out, Tag tag, const void* src)
    {
        out.push_back(static_cast<char>(tag));
        out.append(static_cast<const char*>(src), 8);
    }
    static constexpr std::size_t kBlock = 1 << 20;

    const unsigned char* data(const Ref& r) const
    {
        return reinterpret_cast<const unsigned char*>(blocks_[r.block].get()) + r.offset;
    }

    static std::uint64_t getVarint(const unsigned char*& p)
    {
        std::uint64_t n = 0;
        int shift = 0;
        while (*p & 0x80) {
            n |= static_cast<std::uint64_t>(*p++ & 0x7f) << shift;
            shift += 7;
        }
        n |= static_cast<std::uint64_t>(*p++) << shift;
        return n;
    }

    static Value decode(const unsigned char* p)
    {
        const unsigned char tag = *p++;
        switch (tag) {
        case Int: {
            std::int64_t i;
            std::memcpy(&i, p, 8);
            return Value(i);
        }
        case Float: {
            double d;
            std::memcpy(&d, p, 8);
            return Value(d);
        }
        case Date: {
            double d;
            std::memcpy(&d, p, 8);
            return Value::dateTime(d);
        }
        case Text: {
            const std::uint64_t n = getVarint(p);
            return Value(std::string(reinterpret_cast<const char*>(p), n));
        }
        case Blob: {
            const std::uint64_t n = getVarint(p);
            return Value::blob(Bytes(p, p + n));
        }
        default: return Value();
        }
    }

    // Decodes one cell into `out` (reusing its text buffer) and returns the next cell.
    static const unsigned char* decodeInto(const unsigned char* p, Value& out)
    {
        const unsigned char tag = *p;
        if (tag == Text) {
            const unsigned char* q = p + 1;
            const std::uint64_t n = getVarint(q);
            out.setText(std::string_view(reinterpret_cast<const char*>(q), n));
            return q + n;
        }
        out = decode(p);
        return skip(p);
    }

    static const unsigned char* skip(const unsigned char* p)
    {
        const unsigned char tag = *p++;
        switch (tag) {
        case Int: case Float: case Date: return p + 8;
        case Text: case Blob: {
            const std::uint64_t n = getVarint(p);
            return p + n;
        }
        default: return p;
        }
    }

    Ref place(const char* src, std::size_t n)
    {
        if (n > kBlock / 4) {
            // A large row (a picture, say) gets a block of its own.
            blocks_.emplace_back(new char[n]);
            std::memcpy(blocks_.back().get(), src, n);
            held_ += n;
            return {static_cast<std::uint32_t>(blocks_.size() - 1), 0, static_cast<std::uint32_t>(n)};
        }
        if (fill_ < 0 || used_ + n > fillSize_) {
            // Blocks start small (most queries hold a handful of rows) and grow to kBlock.
            fillSize_ = fill_ < 0 ? 4096 : std::min(kBlock, fillSize_ * 2);
            while (fillSize_ < n) fillSize_ *= 2;
            blocks_.emplace_back(new char[fillSize_]);
            fill_ = static_cast<long>(blocks_.size() - 1);
            used_ = 0;
            held_ += fillSize_;
        }
        std::memcpy(blocks_[static_cast<std::size_t>(fill_)].get() + used_, src, n);
        Ref r{static_cast<std::uint32_t>(fill_), static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(n)};
        used_ += n;
        return r;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    long fill_ = -1;
    std::size_t fillSize_ = 0;
    std::size_t used_ = 0;
    std::size_t held_ = 0;
    std::string scratch_;
};

} // namespace db
