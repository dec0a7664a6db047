#pragma once
// Enumerations shared by the whole system. The ordinals are stored in settings
// and tables, so the member order must never change.
#include <bitset>
#include <cstdint>
#include <initializer_list>

// A set of enumeration members by ordinal, like a Pascal set.
template <typename E, std::size_t N>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    TEnumSet(std::initializer_list<E> members)
    {
        for (E m : members)
            include(m);
    }
    void include(E m) { m_bits.set(static_cast<std::size_t>(m)); }
    void exclude(E m) { m_bits.reset(static_cast<std::size_t>(m)); }
    bool contains(E m) const { return m_bits.test(static_cast<std::size_t>(m)); }
    bool empty() const { return m_bits.none(); }
    void clear() { m_bits.reset(); }
    bool operator==(const TEnumSet &) const = default;

private:
    std::bitset<N> m_bits;
};

// How the installation reaches its data.
enum TVqAppType : std::uint8_t {
    vqatSA,  // stand-alone: local files
    vqatCS,  // client/server
    vqatSBC, // server-based computing
};

// Layout family of the accounting data.
enum TVqZaimuDataType : std::uint8_t {
    vqztBasic,     // general data
    vqztJorvaKesh, // medical-corporation data
};

enum TVqSitenList : std::uint8_t {
    vqslHoujin,
    vqslGroup,
    vqslSiten,
    vqslBumon,
};
using TVqSitenListSet = TEnumSet<TVqSitenList, 4>;

enum TVqSortType : std::uint8_t { vqstAsc, vqstDesc };

enum TVqPrintModalResult : std::uint8_t {
    vqprNone,
    vqprPrint,
    vqprPreview,
    vqprCopy,
    vqprText,
    vqprCsv,
    vqprExcel,
};

// Account code length in digits: 4, 2 and 3 (the stored ordinals follow this order).
enum TVqKamokuCodeLen : std::uint8_t { vqkcLen4, vqkcLen2, vqkcLen3 };

enum TVqKobetuGenkaCodeLen : std::uint8_t { vqkbLen3, vqkbLen4, vqkbLen5, vqkbLen6 };

// Which part of a journal date takes the focus.
enum TVqSwkHizukeFocus : std::uint8_t { vqsfYY, vqsfMM, vqsfDD };

enum TVqCloudShare : std::uint8_t { vqcsUnUse, vqcsUse };

enum TsdiDaialogShowPlace : std::uint8_t { dsFree, dsCenter, dsOwnerCenter, dsScreenCenter };

enum TVqStatusType : std::uint8_t { vqstNone, vqstInformation, vqstWarning, vqstError };
