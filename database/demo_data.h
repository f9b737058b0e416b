#pragma once
// Demo data shared by both engines' administration routines, so that a screen or a test
// shows the same companies and the same logo on either.

#include "db/value.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace db::demo {

inline void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

// A 32 x 16 Windows bitmap, 24 bits per pixel: a navy field with an orange diamond and a
// white base line, stored bottom row first as the format wants.
inline Bytes demoLogo()
{
    constexpr int w = 32, h = 16;
    constexpr int rowBytes = (w * 3 + 3) / 4 * 4;
    constexpr std::uint32_t pixelBytes = rowBytes * h;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    put32(b, 14 + 40 + pixelBytes); // file size
    put32(b, 0);                    // reserved
    put32(b, 14 + 40);              // offset of the pixels
    put32(b, 40);                   // BITMAPINFOHEADER
    put32(b, w);
    put32(b, h);
    put16(b, 1);                    // planes
    put16(b, 24);                   // bits per pixel
    put32(b, 0);                    // no compression
    put32(b, pixelBytes);
    put32(b, 2835);                 // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int row = 0; row < h; ++row) { // row 0 is the bottom line
        for (int x = 0; x < w; ++x) {
            std::uint8_t r = 0x1f, g = 0x2a, bl = 0x6b; // navy
            const int dy = std::abs(row - 8), dx = std::abs(x - 16);
            if (dx + dy * 2 <= 12) r = 0xf2, g = 0x8c, bl = 0x28; // orange diamond
            if (row == 1) r = g = bl = 0xff;                        // white base line
            b.push_back(bl);
            b.push_back(g);
            b.push_back(r);
        }
        for (int pad = w * 3; pad < rowBytes; ++pad) b.push_back(0);
    }
    return b;
}

struct DemoCompany {
    int code;
    const char* name;
    const char* fantasy;
    const char* cnpj;
    const char* city;
    const char* uf;
};

inline const DemoCompany kCompanies[] = {
    {1, "Comércio São João Ltda", "São João", "12.345.678/0001-90", "São Paulo", "SP"},
    {2, "Indústria de Açúcar Três Corações S.A.", "Três Corações", "23.456.789/0001-01", "Três Corações", "MG"},
    {3, "Transportes Pássaro Azul Ltda", "Pássaro Azul", "34.567.890/0001-12", "Curitiba", "PR"},
    {4, "Distribuidora Ômega de Eletrônicos Ltda", "Ômega", "45.678.901/0001-23", "Goiânia", "GO"},
    {5, "Farmácia Popular do Maranhão Ltda", "Farmácia Popular", "56.789.012/0001-34", "São Luís", "MA"},
    {6, "Cerâmica Itaúna Exportação S.A.", "Cerâmica Itaúna", "67.890.123/0001-45", "Itaúna", "MG"},
};
// The company the CONSULTA user does not see.
constexpr int kHiddenCompany = 6;

// Parameter rows: the defaults of a new row, one that warns and blocks, one with the
// divergence console, and one for the company CONSULTA does not see. Values in the column
// order of the parameters table.
inline std::vector<std::vector<Value>> parameterRows()
{
    struct Row {
        int id, company;
        const char* levels; // the 15 levels in column order, PIS_COFINS apart
        const char* mask;
        int formaBaixar, variasOrdens, consultaChave, console;
        const char* pisCofins;
    };
    const Row rows[] = {
        {1, 1, "IIIIIIIIIIIIIII", nullptr, 0, 1, 0, 0, nullptr},
        {2, 2, "AOAAOIIIIIOAIIA", "999.999.999", 1, 0, 1, 0, "A"},
        {3, 3, "OOOOOOOOOOOOOOO", "NF-######", 0, 0, 0, 1, "O"},
        {4, kHiddenCompany, "IAIAIIIIIIIIAII", nullptr, 0, 1, 0, 0, "I"},
    };
    std::vector<std::vector<Value>> out;
    for (const Row& r : rows) {
        std::vector<Value> v{Value(r.id), Value(r.company)};
        auto level = [&](int i) { return Value(std::string(1, r.levels[i])); };
        for (int i = 0; i < 14; ++i) v.push_back(level(i)); // TOTAL_NOTA .. VALOR_COMBINADO
        v.push_back(r.mask ? Value(r.mask) : Value());
        v.push_back(level(14));                             // APROVACAO_EMISSAO
        v.push_back(Value(r.formaBaixar));
        v.push_back(Value(r.variasOrdens));
        v.push_back(r.pisCofins ? Value(r.pisCofins) : Value());
        v.push_back(Value(r.consultaChave));
        v.push_back(Value(r.console));
        out.push_back(std::move(v));
    }
    return out;
}

} // namespace db::demo
