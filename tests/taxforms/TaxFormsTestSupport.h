#pragma once
// A run context for the calculator tests: a corporation with a fiscal year
// 2024-04-01..2025-03-31, the current forms, the deemed purchase rates of
// the settings store, and helpers that book aggregates by tax code.
#include "foundation/AccInfRec.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "support/QtPrinters.h"
#include "support/TaxTestValues.h"
#include "tax/TaxRunContext.h"
#include "taxforms/TaxPassSteps.h"
#include "tax/ZeiCodeRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

inline void SetDefaultSettings(TTAXPAR &tp)
{
    tp = TTAXPAR{};
    tp.SinkokuYousikiKbn = 7;
    tp.KAISI = TDateTime::encode(2024, 4, 1);
    tp.OWARI = TDateTime::encode(2025, 3, 31);
    tp.SIR_RATE1 = dec("0.9");
    tp.SIR_RATE2 = dec("0.8");
    tp.SIR_RATE3 = dec("0.7");
    tp.SIR_RATE4 = dec("0.6");
    tp.SIR_RATE5 = dec("0.5");
    tp.SIR_RATE6 = dec("0.4");
    tp.SelJigyoKbn = 4;
    tp.TeisyutuFuhyo = -1;
}

class TaxFormsTest : public ::testing::Test {
protected:
    TaxFormsTest()
    {
        acc.DATATYPE = 1;
        acc.KISHU = TDateTime::encode(2024, 4, 1);
        acc.KIMATU = TDateTime::encode(2025, 3, 31);
        acc.SIME = 99;
        ctx = std::make_unique<TTaxRunContext>(acc);
        SetDefaultSettings(ctx->TaxPar);
    }

    // A new context with the default settings, so no case sees another's records.
    void Reset()
    {
        ctx = std::make_unique<TTaxRunContext>(acc);
        SetDefaultSettings(ctx->TaxPar);
    }

    TTAXPAR &tp() { return ctx->TaxPar; }
    TSinkokusyo &sin() { return ctx->Sinkokusyo; }

    void nuk(int col, int code, std::int64_t amount) { tp().NUK[col][GetZeiCodeRow(code)] += yen(amount); }
    void tax(int col, int code, std::int64_t amount) { tp().TAX[col][GetZeiCodeRow(code)] += yen(amount); }
    void kom(int col, int code, std::int64_t amount) { tp().KOM[col][GetZeiCodeRow(code)] += yen(amount); }
    Currency nukAt(int col, int code) { return tp().NUK[col][GetZeiCodeRow(code)]; }
    Currency taxAt(int col, int code) { return tp().TAX[col][GetZeiCodeRow(code)]; }
    Currency komAt(int col, int code) { return tp().KOM[col][GetZeiCodeRow(code)]; }

    TACCINF acc;
    std::unique_ptr<TTaxRunContext> ctx;
};

// Steps of a pass without a database: the settings come from a template, the
// aggregation books a table of amounts, the refund finishing is counted.
class FakePassSteps : public ITaxPassSteps {
public:
    struct Booking {
        int column;
        int code;
        std::int64_t nuk;
        std::int64_t tax;
        std::int64_t kom;
    };

    void ReadTaxSettings(TTaxRunContext &ctx) override
    {
        ++settingsReads;
        ctx.TaxPar = settings;
    }
    bool IsOldRateYunyuSiwake(int generation, const TTAXPAR &) override
    {
        ++oldRateChecks;
        checkedGeneration = generation;
        return oldRateImports;
    }
    void ReadSiwakeSyuukei(TTaxRunContext &ctx) override
    {
        ++aggregations;
        TTAXPAR &tp = ctx.TaxPar;
        tp.NUK = TTaxAggregate{};
        tp.TAX = TTaxAggregate{};
        tp.KOM = TTaxAggregate{};
        for (const Booking &b : bookings) {
            const int row = GetZeiCodeRow(b.code);
            tp.NUK[b.column][row] += yen(b.nuk);
            tp.TAX[b.column][row] += yen(b.tax);
            tp.KOM[b.column][row] += yen(b.kom);
        }
    }
    void KeisanKanpuSiireMeisai(TTaxRunContext &) override { ++refundFinishes; }

    TTAXPAR settings;
    QList<Booking> bookings;
    bool oldRateImports = false;

    int settingsReads = 0;
    int oldRateChecks = 0;
    int checkedGeneration = -1;
    int aggregations = 0;
    int refundFinishes = 0;
};
