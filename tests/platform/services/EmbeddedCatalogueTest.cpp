// The catalogue bundled with the app: what a first run without a cloud project shows.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/FirebaseManager.h"
#include "platform/base/MainQueue.h"
#include "platform/services/DocumentDatabaseEmbedded.h"
#include "support/TempHome.h"

namespace {

// "qrc:/catalogue/x.png" -> ":/catalogue/x.png"
QString resourcePath(const QString& url)
{
    // mid(3) drops only "qrc" and keeps its colon, which is the Qt resource prefix. A URL with any
    // other scheme yields an empty string, which the caller's assertion rejects.
    return url.startsWith("qrc:") ? url.mid(3) : QString();
}

// Fails unless the URL names a bundled picture that loads and whose long side is between 1000 and
// 1100 pixels.
void expectBundledPicture(const QString& url)
{
    SCOPED_TRACE(url.toStdString());
    const QString path = resourcePath(url);
    ASSERT_FALSE(path.isEmpty());
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // Sharp on a tablet: about 1024 px on the long side.
    EXPECT_GE(std::max(image.width(), image.height()), 1000);
    EXPECT_LE(std::max(image.width(), image.height()), 1100);
}

class EmbeddedCatalogueTest : public ::testing::Test {
protected:
    TempHome home;
    // The embedded database answers after its call returns, so each test runs clock.runPending()
    // before it inspects any result.
    ManualClock clock;
    FirebaseManager manager{std::make_shared<DocumentDatabaseEmbedded>()};
};

TEST_F(EmbeddedCatalogueTest, YieldsNineCategoriesOfBundledDrawings)
{
    using Fetch = void (FirebaseManager::*)(FirebaseManager::CategoryCompletion);
    // Member-function pointers to the nine fetches, called in a loop so that every category goes
    // through the same checks.
    const Fetch fetches[] = {
        &FirebaseManager::fetchAnimals,  &FirebaseManager::fetchAnimeCharacters, &FirebaseManager::fetchBuildings,
        &FirebaseManager::fetchColorful, &FirebaseManager::fetchDoodles,         &FirebaseManager::fetchFaceObjects,
        &FirebaseManager::fetchFlowers,  &FirebaseManager::fetchSimpleDrawings,  &FirebaseManager::fetchTattoo};
    QList<CategoryModelPtr> categories;
    for (Fetch fetch : fetches)
        (manager.*fetch)([&](CategoryModelPtr category) { categories << category; });
    clock.runPending();

    // The fetches answer in the order they were made, which is the order of
    // the collections' table.
    ASSERT_EQ(categories.size(), 9);
    QStringList urls;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const CategoryModelPtr& category = categories.at(i);
        const FirebaseManager::Collection& collection = FirebaseManager::drawingCollections().at(i);
        ASSERT_TRUE(category);
        SCOPED_TRACE(category->title.toStdString());
        EXPECT_EQ(category->title, collection.name);
        EXPECT_GE(category->drawingArray.size(), 6);
        EXPECT_LE(category->drawingArray.size(), 12);
        for (const DrawingModelPtr& drawing : category->drawingArray) {
            expectBundledPicture(drawing->url);
            urls << drawing->url;
        }
        // Every bundled document is valid, so the cache rebuilds all of them.
        EXPECT_EQ(FirebaseManager::cachedCategory(collection)->drawingArray.size(), category->drawingArray.size());
    }
    // At least 54 distinct URLs (9 categories × 6) must remain after duplicates are removed, which
    // limits how far categories can reuse one picture to reach their minimum count.
    urls.removeDuplicates();
    EXPECT_GE(urls.size(), 9 * 6);
}

TEST_F(EmbeddedCatalogueTest, YieldsTitledAIDrawCategoriesWithPreviews)
{
    QList<AIDrawCategoryModelPtr> categories;
    manager.fetchAIDrawCategories([&](QList<AIDrawCategoryModelPtr> list) { categories = std::move(list); });
    clock.runPending();

    // The bundled AI-draw list must hold between 6 and 9 categories, each with a non-empty title
    // and a loadable preview.
    ASSERT_GE(categories.size(), 6);
    ASSERT_LE(categories.size(), 9);
    QStringList titles;
    for (const auto& category : categories) {
        EXPECT_FALSE(category->title.isEmpty());
        titles << category->title;
        expectBundledPicture(category->url);
    }
    for (const char* title : {"Anime", "Cartoon", "Realistic", "Sketch", "Tattoo", "Flowers"})
        EXPECT_TRUE(titles.contains(title)) << title;
}

TEST_F(EmbeddedCatalogueTest, UnknownCollectionIsEmptyAndABrokenDocumentSetIsAnError)
{
    DocumentDatabaseEmbedded bundled;
    std::optional<QuerySnapshot> answer;
    // An unknown collection produces an empty answer, not an error, once the pending work runs.
    bundled.getDocuments("Dragons", [&](const auto& a, const auto&) { answer = a; });
    EXPECT_FALSE(answer); // not before the call has returned
    clock.runPending();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->documents.isEmpty());

    QTemporaryDir dir;
    QFile broken(dir.filePath("catalogue.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file stops in the middle of a document, so it is not valid JSON.
    broken.write(R"({"collections": {"Animals": [{"fields": )");
    broken.close();
    // This instance reads the given file instead of the bundled catalogue, and its error must name
    // that file.
    DocumentDatabaseEmbedded damaged(broken.fileName());
    std::optional<DocumentDatabaseError> error;
    damaged.getDocuments("Animals", [&](const auto&, const auto& e) { error = e; });
    clock.runPending();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description.contains("catalogue.json"));
}

} // namespace
