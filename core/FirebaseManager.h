#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "core/DefaultsKey.h"
#include "core/Models.h"
#include "platform/services/DocumentDatabase.h"

// The one reader of the cloud catalogue. Each fetch reads every document of
// one collection, keeps the raw documents in the user defaults under the
// collection's key (so the catalogue and the AI list can be rebuilt offline)
// and hands back models: drawings sorted by their numeric "no".
//
// The cache is bounded as a whole (cacheBytes, an equal share per
// collection): whole documents are kept while they fit the share; past it
// only the fields the app reads are kept, and a collection whose read fields
// alone pass it is not cached (the console says which, and what the key held
// before stays as it was).
class FirebaseManager {
public:
    // All cached collections together, as the store holds them.
    static constexpr qint64 cacheBytes = 64LL * 1024 * 1024;
    // One collection's share: the nine drawing collections and the AI list.
    static constexpr qint64 collectionCacheBytes = cacheBytes / 10;

    // nullptr when the collection gave no drawing (or could not be read).
    using CategoryCompletion = std::function<void(CategoryModelPtr category)>;
    // Empty when nothing valid came (or the read failed).
    using AIDrawCategoriesCompletion = std::function<void(QList<AIDrawCategoryModelPtr> categories)>;

    struct Collection {
        QString name;    // the collection, and the title of its category
        DefaultsKey key; // where its documents are cached
    };
    // The nine drawing collections, in alphabetical order.
    static const QList<Collection>& drawingCollections();
    static const Collection& aiDrawCategoriesCollection();

    static FirebaseManager& shared();
    explicit FirebaseManager(std::shared_ptr<DocumentDatabase> database);

    // The database handle (the process's default database for the shared instance).
    std::shared_ptr<DocumentDatabase> database;

    // Each starts one read and returns at once; the completion runs later,
    // exactly once, on the main thread, after the cache has been written.
    void fetchAnimals(CategoryCompletion completion);
    void fetchAnimeCharacters(CategoryCompletion completion);
    void fetchBuildings(CategoryCompletion completion);
    void fetchColorful(CategoryCompletion completion);
    void fetchDoodles(CategoryCompletion completion);
    void fetchFaceObjects(CategoryCompletion completion);
    void fetchFlowers(CategoryCompletion completion);
    void fetchSimpleDrawings(CategoryCompletion completion);
    void fetchTattoo(CategoryCompletion completion);
    void fetchAIDrawCategories(AIDrawCategoriesCompletion completion);

    // The rules every reader of the catalogue applies, to fresh documents and
    // to cached ones alike: a document counts only when each field read holds
    // text (empty text is fine); models come sorted by noIntValue, stable.
    static QList<DrawingModelPtr> drawingsFromDocuments(const QList<QVariantMap>& documents);
    static QList<AIDrawCategoryModelPtr> aiDrawCategoriesFromDocuments(const QList<QVariantMap>& documents);

    // Rebuilds from the cache. A category is made whenever its key holds a
    // list, even one without a valid drawing; nullptr when it holds none.
    static CategoryModelPtr cachedCategory(const Collection& collection);
    // Nothing when "KAIDRAWCATEGORY" holds no list; an empty list when it holds an empty one.
    static std::optional<QList<AIDrawCategoryModelPtr>> cachedAIDrawCategories();

    // A document field as the user defaults keep it. A null, which the store
    // cannot hold, becomes the map {"nullValue": true}: still not text, so a
    // cached document is valid exactly when the fresh one was.
    static QVariant cacheValue(const QVariant& value);

    // What documents become in the cache: whole documents (cacheValue) when
    // they fit collectionCacheBytes, else only `fields`; nothing when even
    // those pass it.
    enum class CacheForm { wholeDocuments, readFieldsOnly, notCached };
    struct CacheEntry {
        CacheForm form = CacheForm::notCached;
        QVariantList documents;
    };
    static CacheEntry cacheEntry(const QList<QVariantMap>& documents, const QStringList& fields);
    // The size a value takes in the store once in its cache form, or a little
    // more; the walk stops as soon as it passes `limit`.
    static qint64 storedBytes(const QVariant& value, qint64 limit = std::numeric_limits<qint64>::max());

private:
    void fetchDrawingCollection(const Collection& collection, CategoryCompletion completion);
    static const Collection& drawingCollection(const QString& name);
};
