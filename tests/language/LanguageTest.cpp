#include "language/Language.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <initializer_list>
#include <utility>

namespace kovela::language {
namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> variables) {
  QProcessEnvironment env;
  for (const auto& [name, value] : variables) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  return env;
}

TEST(Language, ChosenAsGettextReadsTheEnvironment) {
  const struct {
    QProcessEnvironment env;
    Language expected;
  } cases[] = {
      {environment({}), Language::english},
      {environment({{"LANG", "C"}}), Language::english},
      {environment({{"LANG", "POSIX"}}), Language::english},
      {environment({{"LANG", "tr_TR.UTF-8"}}), Language::turkish},
      {environment({{"LANG", "tr_TR"}}), Language::turkish},
      {environment({{"LANG", "tr"}}), Language::turkish},
      {environment({{"LANG", "de_DE.UTF-8"}}), Language::english},
      {environment({{"LANG", "trk_XX"}}), Language::english},  // not Turkish: only "tr" and "tr_..." are
      {environment({{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "tr_TR.UTF-8"}}), Language::turkish},
      {environment({{"LC_MESSAGES", "tr_TR.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}), Language::english},
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", "en"}}), Language::english},
      {environment({{"LANG", "C"}, {"LANGUAGE", "tr"}}), Language::turkish},
      {environment({{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:fr:tr:en"}}), Language::turkish},
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", "de:fr"}}), Language::turkish},  // none of ours: LANG decides
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", ""}}), Language::turkish},
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", ""}}), Language::turkish},  // empty is unset
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromEnvironment(c.env), c.expected) << c.env.toStringList().join(QStringLiteral(" ")).toStdString();
  }
}

}  // namespace
}  // namespace kovela::language
