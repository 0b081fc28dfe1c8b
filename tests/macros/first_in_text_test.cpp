// Which LOT a first-in prompt's copied text asks for.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "macros/first_in_text.h"

namespace quarnel {
namespace {

// Runs extract_first_in_lot over a table of prompt texts and compares the LOT found, where nullopt
// means that no LOT could be read and an empty string that nothing stood between mark and
// syllable.
TEST(FirstInText, LotBetweenTheMarkAndTheSyllable) {
  struct Case {
    std::string text;
    std::optional<std::string> lot;
  };
  // The mark must match exactly, capitals included. Blanks and line breaks around the LOT are
  // trimmed, but a line break inside it rules that mark out and the search moves on to a later
  // one, hence "C".
  const Case cases[] = {
      {"LOT: A123 가", "A123"},
      {"LOT:A123가", "A123"},
      {"LOT:  A 123  가", "A 123"},
      {"LOT:\nQ77 가", "Q77"},
      {"LOT:\r\nQ77\r\n가", "Q77"},
      {"LOT:\n\n  Q77 \n 가", "Q77"},
      {"선입 확인\nLOT: A123 가 먼저 입력되어야 합니다.", "A123"},
      {"이전 LOT: B9 가 있습니다. LOT: C1 가", "B9"},
      {"LOT: A\nB 가", std::nullopt},
      {"LOT: A\nB LOT: C 가", "C"},
      {"LOT: X LOT: Y 가", "X LOT: Y"},
      {"LOT: A가B가", "A"},
      {"LOT: 가", ""},
      {"LOT:가", ""},
      {"LOT:\n\t 가", ""},
      {"LOT:\u3000A1\u00a0가", "A1"},
      {"LOT:\u2003A\u2009B\u2003가", "A\u2009B"},
      {"LOT: A\u2028B 가", std::nullopt},
      {"LOT: A\rB 가", std::nullopt},
      {"LOT: A123", std::nullopt},
      {"A123 가", std::nullopt},
      {"lot: A123 가", std::nullopt},
      {"Lot: A123 가", std::nullopt},
      {"LOT : A123 가", std::nullopt},
      {"LOT; A123 가", std::nullopt},
      {"", std::nullopt},
      {"가 LOT: A1", std::nullopt},
      {"LOT: 가나 가", ""},
      {"LOT: A1 각", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(extract_first_in_lot(c.text), c.lot);
  }
}

}  // namespace
}  // namespace quarnel
