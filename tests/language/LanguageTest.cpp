#include "language/Language.h"

#include "app/PanelLists.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTranslator>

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

// The history keeps the Turkish labels images and groups of files were stored under; the panel,
// the menu and the command line show them in the interface's language (here with the real .qm).
TEST(Language, StoredHistoryLabelsAreShownInTheInterfacesLanguage) {
  const struct {
    ClipKind kind;
    QString label;
    qsizetype files;
    QString turkish, english;
  } cases[] = {
      {ClipKind::image, QStringLiteral("Görsel · 12 KB"), 0, QStringLiteral("Görsel · 12 KB"), QStringLiteral("Image · 12 KB")},
      {ClipKind::files, QStringLiteral("3 dosya · 1,2 MB"), 3, QStringLiteral("3 dosya · 1,2 MB"), QStringLiteral("3 files · 1,2 MB")},
      {ClipKind::files, QStringLiteral("12 dosya"), 12, QStringLiteral("12 dosya"), QStringLiteral("12 files")},
      // A single file keeps its own name, even one that reads like a count; so does a text.
      {ClipKind::files, QStringLiteral("2 dosya · 5 KB"), 1, QStringLiteral("2 dosya · 5 KB"), QStringLiteral("2 dosya · 5 KB")},
      {ClipKind::files, QStringLiteral("2 dosyalar.zip · 5 KB"), 2, QStringLiteral("2 dosyalar.zip · 5 KB"), QStringLiteral("2 dosyalar.zip · 5 KB")},
      {ClipKind::text, QStringLiteral("Görsel · 12 KB"), 0, QStringLiteral("Görsel · 12 KB"), QStringLiteral("Görsel · 12 KB")},
  };
  for (const auto& c : cases) EXPECT_EQ(historyLabel(c.kind, c.label, c.files), c.turkish) << c.label.toStdString();
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral("kovela_en"), QStringLiteral(KOVELA_TEST_QM_DIR)));
  QCoreApplication::installTranslator(&english);
  for (const auto& c : cases) EXPECT_EQ(historyLabel(c.kind, c.label, c.files), c.english) << c.label.toStdString();
  QCoreApplication::removeTranslator(&english);
}

}  // namespace
}  // namespace kovela::language
