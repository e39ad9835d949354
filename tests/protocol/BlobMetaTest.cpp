// The metadata of an image or a file push: the JSON it is sealed as, and what a receiver reads.
#include "bluetooth/QtPrint.h"
#include "Members.h"
#include "protocol/BlobMeta.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kovela::wire {
namespace {

// Writes one complete metadata value to JSON, reads it back, and then reads copies of that JSON
// with one member changed at a time. The copies show two outcomes: most members fall back to a
// default or to absent when they are wrong, but "sha" has no fallback and its loss refuses the
// whole value.
TEST(BlobMeta, EncodesDecodesAndRefuses) {
  const QString sha = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  // The last two values are the index and the count: this is item 0 of a group of 1.
  const BlobMeta image{Stamp{QStringLiteral("00112233445566aa"), QStringLiteral("0123456789ab"), 1750000000123.5},
                       QStringLiteral("Ofis"), BlobMeta::Kind::image, QStringLiteral("Görsel.png"), 4, sha,
                       QStringLiteral("a1b2c3d4e5f6"), 0, 1};
  const QJsonObject json = image.toJson();
  // QJsonObject keeps its keys sorted, so the expected text is alphabetical whatever order toJson
  // inserts them in. Whole numbers are written without a fraction, and the time keeps its half
  // millisecond.
  EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
            QByteArray(R"({"count":1,"fileName":"Görsel.png","from":"0123456789ab","group":"a1b2c3d4e5f6",)"
                       R"("id":"00112233445566aa","index":0,"kind":"image","name":"Ofis",)"
                       R"("sha":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","size":4,)"
                       R"("ts":1750000000123.5,"v":1})"));
  // Just the kind differs from the image, so the other spelling of "kind" is tested alone.
  BlobMeta file = image;
  file.kind = BlobMeta::Kind::file;
  EXPECT_EQ(file.toJson().value(QStringLiteral("kind")).toString(), QStringLiteral("file"));

  const std::optional<BlobMeta> read = BlobMeta::fromJson(json);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->stamp.id, image.stamp.id);
  EXPECT_EQ(read->stamp.from, image.stamp.from);
  // Exact comparison of doubles works here because a value of this size ending in .5 has an exact
  // binary form.
  EXPECT_EQ(read->stamp.ts, image.stamp.ts);
  EXPECT_EQ(read->name, image.name);
  EXPECT_EQ(read->kind, BlobMeta::Kind::image);
  EXPECT_EQ(read->fileName, image.fileName);
  EXPECT_EQ(read->size, 4);
  EXPECT_EQ(read->sha, sha);
  EXPECT_EQ(read->group, image.group);
  EXPECT_EQ(read->count, 1);

  // Members that read as absent or as their default.
  struct Taken {
    const char* what;
    QJsonObject meta;
    BlobMeta::Kind kind;
    // Absent when the number is negative, too large or not a number; the metadata is taken all the
    // same, so code that uses the size must handle its absence.
    std::optional<qint64> size;
    int count;
    std::optional<QString> fileName;
  };
  // withMember changes its own copy, so json stays good for the next row. A bad count becomes 1
  // and is not clamped: 1000000000 is kept, but 1000000001 reads as 1, like 0, 2.5 and "3". A kind
  // other than image, or none, reads as a file.
  const Taken taken[] = {
      {"a file", withMember(json, "kind", QStringLiteral("file")), BlobMeta::Kind::file, 4, 1, QStringLiteral("Görsel.png")},
      {"an unknown kind is a file", withMember(json, "kind", QStringLiteral("video")), BlobMeta::Kind::file, 4, 1, QStringLiteral("Görsel.png")},
      {"no kind", withMember(json, "kind", QJsonValue::Undefined), BlobMeta::Kind::file, 4, 1, QStringLiteral("Görsel.png")},
      {"no file name", withMember(json, "fileName", QJsonValue::Undefined), BlobMeta::Kind::image, 4, 1, std::nullopt},
      {"a file name that is not a text", withMember(json, "fileName", 3), BlobMeta::Kind::image, 4, 1, std::nullopt},
      {"three files", withMember(json, "count", 3), BlobMeta::Kind::image, 4, 3, QStringLiteral("Görsel.png")},
      {"the most files", withMember(json, "count", 1e9), BlobMeta::Kind::image, 4, 1'000'000'000, QStringLiteral("Görsel.png")},
      {"more than that", withMember(json, "count", 1e9 + 1), BlobMeta::Kind::image, 4, 1, QStringLiteral("Görsel.png")},
      {"count 0", withMember(json, "count", 0), BlobMeta::Kind::image, 4, 1, QStringLiteral("Görsel.png")},
      {"count 2.5", withMember(json, "count", 2.5), BlobMeta::Kind::image, 4, 1, QStringLiteral("Görsel.png")},
      {"count as text", withMember(json, "count", QStringLiteral("3")), BlobMeta::Kind::image, 4, 1, QStringLiteral("Görsel.png")},
      {"a negative size", withMember(json, "size", -1), BlobMeta::Kind::image, std::nullopt, 1, QStringLiteral("Görsel.png")},
      {"a size past 2^53", withMember(json, "size", 1e300), BlobMeta::Kind::image, std::nullopt, 1, QStringLiteral("Görsel.png")},
      {"a size as text", withMember(json, "size", QStringLiteral("4")), BlobMeta::Kind::image, std::nullopt, 1, QStringLiteral("Görsel.png")},
  };
  for (const Taken& c : taken) {
    SCOPED_TRACE(c.what);
    const std::optional<BlobMeta> meta = BlobMeta::fromJson(c.meta);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, c.kind);
    EXPECT_EQ(meta->size, c.size);
    EXPECT_EQ(meta->count, c.count);
    EXPECT_EQ(meta->fileName, c.fileName);
  }

  // Without a text "sha" the content cannot be checked: no metadata.
  EXPECT_FALSE(BlobMeta::fromJson(withMember(json, "sha", QJsonValue::Undefined)));
  // A "sha" of the wrong type counts as a missing one.
  EXPECT_FALSE(BlobMeta::fromJson(withMember(json, "sha", 5)));
  EXPECT_FALSE(BlobMeta::fromJson(QJsonObject()));
}

}  // namespace
}  // namespace kovela::wire
