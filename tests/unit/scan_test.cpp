#include "core/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace rolvane {
namespace {

// The vector search gives std::string_view::find's answer from every start: matches at
// the ends, across the sixteen-byte steps, behind near misses, and none.
TEST(FindBytes, SameAnswerAsFind) {
  std::string page;
  for (int k = 0; k < 40; ++k)
    page += k % 7 == 3 ? "</table>" : (k % 5 == 0 ? "</tabel> <t  >" : "<tr><td>x</td>");
  const std::vector<std::string> hays = {
      "",
      "</table>",
      "</table",
      "x</table>",
      "</table></table>",
      "0123456789abcdef</table>",
      "0123456789abcde</table>0123456789abcdef",
      "<<<<<<<<<<<<<<<<>>>>>>>>>>>>>>>>>",
      page,
  };
  for (const std::string_view needle : {"</table>", "<>", "</tr>", "\xC3\xA7"}) {
    for (const std::string& hay : hays) {
      for (size_t from = 0; from <= hay.size() + 1; ++from) {
        SCOPED_TRACE(::testing::Message() << needle << " in " << hay << " from " << from);
        EXPECT_EQ(FindBytes(hay, needle, from), std::string_view(hay).find(needle, from));
      }
    }
  }
}

}  // namespace
}  // namespace rolvane
