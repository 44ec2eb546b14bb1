/*
 * Checks how a dialled number is turned into a tariff kind, and which hand-entered line settings
 * are accepted. The dialling code table is first held against the country list, so a wrong or
 * unreachable country name shows up there and not only in the classification. The classification
 * cases then send numbers through a small address book, the dialling codes and the area code, in
 * that order of precedence, and look up the expected country by its name. The settings checks
 * stand apart and share no state with the rest.
 */
#include "engine/tariff.h"
#include "res/country_codes.h"
#include "store/data_files.h"
#include "store/line_settings.h"
#include "store/number_kind.h"

#include <QSet>
#include <array>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

// A linear search that gives the first match. An unknown name gives -1, which is no table
// position, so a misspelt country fails the check that asks for at least 0.
int countryIndex(const char* name) {
    for (std::size_t i = 0; i < countryTable.size(); ++i) {
        if (countryTable[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Both texts go through setRecordText with the maximum of their own field. A zone of -1 marks an
// entry without one; zones 1 and 2 come out as Region50 and Region200 in the cases below.
AddressEntry address(const char* name, const char* number, std::int16_t zone) {
    AddressEntry entry;
    setRecordText(entry.name, QString::fromUtf8(name), kAddressNameMax);
    setRecordText(entry.number, QString::fromUtf8(number), kAddressNumberMax);
    entry.zone = zone;
    return entry;
}

// Every name of the dialling codes is one of the country list, and every country of the list
// but the last, the catch-all, can be dialled.
TEST(DiallingCodes, NameCountriesOfTheListAndReachEachOfThem) {
    QSet<int> reached;
    QSet<QString> prefixes;
    for (const DiallingCode& code : kDiallingCodes) {
        const int k = countryIndex(code.country);
        EXPECT_GE(k, 0) << code.country;
        reached.insert(k);
        EXPECT_FALSE(prefixes.contains(QLatin1String(code.prefix))) << code.prefix;
        prefixes.insert(QLatin1String(code.prefix));
        // The digits 123 stand for the rest of a number. If a longer prefix in the table continued
        // this one with 1, 12 or 123 and named another country, the longest match would go there
        // and this check would fail.
        EXPECT_EQ(countryOfDiallingCode(QLatin1String(code.prefix) + QLatin1String("123")), k)
            << code.prefix;
    }
    for (int k = 0; k + 1 < kCountryCount; ++k) {
        EXPECT_TRUE(reached.contains(k)) << countryTable[static_cast<std::size_t>(k)].name;
    }
}

// Only one of zone and country is compared, picked by abroad. The Fern in the rows abroad is
// therefore a filler, and the empty country in the other rows is not looked up.
struct KindCase {
    const char* number;
    const char* areaCode;
    bool abroad;
    TariffZone zone;     // when not abroad
    const char* country; // when abroad
    const char* info;
};

TEST(NumberKind, FollowsTheBookThenTheCodesThenTheAreaCode) {
    // Without its separators the first entry is 030123456. The input 123456 comes to the same
    // number with the area code 030 in front, and +49 30 123456 does so once +49 is replaced by
    // the leading 0.
    const std::array book{address("Oma", "030 / 12 34-56", 2), address("Büro", "0711 998877", -1),
                          address("Tante Lyon", "0033 4 7000", 1)};
    const KindCase cases[] = {
        // The book, compared without blanks, "/" and "-", and with its zone.
        {"03012345 6", "0711", false, TariffZone::Region200, "", "Oma"},
        {"123456", "030", false, TariffZone::Region200, "", "Oma"},
        {"+49 30 123456", "", false, TariffZone::Region200, "", "Oma"},
        // A book entry without a zone names the call; the number gives the kind.
        {"0711998877", "0711", false, TariffZone::City, "", "Büro"},
        {"0711998877", "089", false, TariffZone::Fern, "", "Büro"},
        // The book's zone wins even for a number abroad.
        {"0033 4 7000", "", false, TariffZone::Region50, "", "Tante Lyon"},
        // Dialling codes, the longest prefix first.
        {"0033 1 4000", "", true, TariffZone::Fern, "Frankreich", "0033 1 4000"},
        {"+43 1 555", "", true, TariffZone::Fern, "Österreich", "+43 1 555"},
        {"0044 20 7946", "", true, TariffZone::Fern, "Großbritannien", "0044 20 7946"},
        {"0044 1624 1234", "", true, TariffZone::Fern, "Insel Man", "0044 1624 1234"},
        {"0044 28 9000", "", true, TariffZone::Fern, "Nordirland", "0044 28 9000"},
        {"0039 06 698 1", "", true, TariffZone::Fern, "Vatikanstadt", "0039 06 698 1"},
        {"0039 06 555", "", true, TariffZone::Fern, "Italien", "0039 06 555"},
        {"001 212 555", "", true, TariffZone::Fern, "Vereinigte Staaten von Amerika",
         "001 212 555"},
        {"001 416 555", "", true, TariffZone::Fern, "Kanada", "001 416 555"},
        {"001 809 555", "", true, TariffZone::Fern, "Dominikanische Republik", "001 809 555"},
        {"007 727 555", "", true, TariffZone::Fern, "Kasachstan", "007 727 555"},
        {"007 495 555", "", true, TariffZone::Fern,
         "Russische Föderation (Orte westlich des 40. Längengrades)", "007 495 555"},
        // A code none of the list has is the list's catch-all, not a domestic call.
        {"00 86 10 1234", "", true, TariffZone::Fern, "Alle übrigen Länder", "00 86 10 1234"},
        {"001 876 555", "", true, TariffZone::Fern, "Alle übrigen Länder", "001 876 555"},
        // The own country's code is a domestic call.
        {"0049 711 1", "0711", false, TariffZone::City, "", "0049 711 1"},
        // No area code or the own one: City; another: the kind for unknown numbers.
        {"555 12", "0711", false, TariffZone::City, "", "555 12"},
        {"55512", "", false, TariffZone::City, "", "55512"},
        {"0711 555", "711", false, TariffZone::City, "", "0711 555"},
        {"089 555", "0711", false, TariffZone::Fern, "", "089 555"},
        {"0171 555", "", false, TariffZone::Fern, "", "0171 555"},
        // Anything but a number is not classified.
        {"*31#", "0711", false, TariffZone::Fern, "", "*31#"},
        {"", "0711", false, TariffZone::Fern, "", ""},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.number);
        // Fern is the kind chosen for unknown numbers, so a domestic row expecting Fern shows the
        // fallback at work: 089 555 seen from 0711 takes it because the area codes differ.
        const NumberKind kind =
            numberKind(QString::fromUtf8(c.number), book,
                       NumberRules{QLatin1String(c.areaCode), TariffZone::Fern});
        EXPECT_EQ(kind.abroad, c.abroad);
        if (c.abroad) {
            EXPECT_EQ(kind.countryIndex, countryIndex(c.country));
        } else {
            EXPECT_EQ(kind.zone, c.zone);
        }
        EXPECT_EQ(kind.info, QString::fromUtf8(c.info));
    }
}

TEST(NumberKind, UnknownNumbersTakeTheChosenKind) {
    // With an empty book and no area code, the leading 0 is enough to make 089 555 a call of
    // unknown distance. Region50 differs from the Fern used above, so the result must come from
    // the rules passed in.
    const NumberKind kind =
        numberKind(QStringLiteral("089 555"), {}, NumberRules{QString(), TariffZone::Region50});
    EXPECT_FALSE(kind.abroad);
    EXPECT_EQ(kind.zone, TariffZone::Region50);
}

TEST(LineSettings, ValuesThatCouldReachAResolverOrAMessageAreRefused) {
    EXPECT_TRUE(isValidHost(QStringLiteral("fritz.box")));
    EXPECT_TRUE(isValidHost(QStringLiteral("192.168.178.1")));
    EXPECT_TRUE(isValidHost(QStringLiteral("fe80::1")));
    for (const char* bad : {"", "fritz box", "a/b", "%s%n", "a;b", "fritz.box\n"}) {
        EXPECT_FALSE(isValidHost(QLatin1String(bad))) << bad;
    }
    // One character more than the limit, all of them letters a host may contain, so that only the
    // length can be the reason for the refusal.
    EXPECT_FALSE(isValidHost(QString(kMaxHostChars + 1, QLatin1Char('a'))));
    EXPECT_TRUE(isValidPort(1012));
    // 0 and 65536 lie directly outside the range of a TCP port, 1 to 65535.
    EXPECT_FALSE(isValidPort(0));
    EXPECT_FALSE(isValidPort(65536));
    EXPECT_TRUE(isValidOwnNumbers(QStringLiteral("12345, 1, +4930123")));
    // Blanks around an item are trimmed and an item left empty is dropped, so two commas give two
    // numbers here and not three.
    EXPECT_EQ(ownNumberList(QStringLiteral(" 12345, ,1 ")),
              (QStringList{QStringLiteral("12345"), QStringLiteral("1")}));
    EXPECT_FALSE(isValidOwnNumbers(QStringLiteral("12a")));
    // A plus sign is taken only in front of a number, as in +4930123 above.
    EXPECT_FALSE(isValidOwnNumbers(QStringLiteral("1+2")));
    EXPECT_TRUE(isValidAreaCode(QString()));
    EXPECT_TRUE(isValidAreaCode(QStringLiteral("0711")));
    EXPECT_TRUE(isValidAreaCode(QStringLiteral("711")));
    // A lone 0 has no digits of an area code behind it, and 0049 starts like a country code. The
    // leading 0 is otherwise optional, as 0711 and 711 both pass.
    for (const char* bad : {"0", "0049", "07 11", "0711a", "01234567"}) {
        EXPECT_FALSE(isValidAreaCode(QLatin1String(bad))) << bad;
    }
}

} // namespace
} // namespace varnoli
