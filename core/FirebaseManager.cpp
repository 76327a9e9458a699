/*
 * Carries each catalogue read from the database answer to the models. readCollection turns the
 * answer into field maps, sizes them against one collection's share with cacheEntry, writes the
 * chosen form to the user defaults and then hands the fresh maps on. The fetchers turn those maps
 * into models through drawingsFromDocuments or aiDrawCategoriesFromDocuments, the same functions
 * the cached readers run on stored lists, so fresh and cached data pass one set of rules. The size
 * estimate is a recursive walk (storedBytes, textBytes) that stops once a limit is passed, and
 * cacheValue rewrites the values the store cannot hold. The collection names and keys are fixed
 * tables built on first use.
 */
#include "core/FirebaseManager.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/base/Console.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/UserDefaultsCodec.h"

namespace {

// The field names every document is read by; the static name arrays in the model builders point at
// these strings.
const QString urlField = QStringLiteral("url");
const QString noField = QStringLiteral("no");
const QString titleField = QStringLiteral("title");

// The texts of the fields read, in one walk over the document: it has a
// handful of fields, and a name of another length costs no comparison.
// False when one of them is missing or not text.
template <size_t N>
bool textFields(const QVariantMap& document, const std::array<const QString*, N>& names,
                std::array<const QString*, N>& texts)
{
    // Reset first, so no pointer left from the previous document survives a failed or partial
    // match.
    texts.fill(nullptr);
    size_t found = 0;
    // Stops as soon as every name has matched; map keys are unique, so each name counts at most
    // once.
    for (auto it = document.cbegin(); it != document.cend() && found < N; ++it) {
        for (size_t i = 0; i < N; ++i) {
            if (it.key() != *names[i])
                continue;
            // A named field that is not text rejects the whole document at once, without looking
            // at its other fields.
            if (!DocumentValues::isText(*it))
                return false;
            // Points into the document's own variant, so the text is valid only while that
            // document lives, and the caller copies it before the next document; the cast is
            // reached only after isText accepted the value.
            texts[i] = static_cast<const QString*>(it->constData());
            ++found;
            break;
        }
    }
    // Fewer matches than names means a field was absent: a drawing with a url but no "no" is
    // dropped.
    return found == N;
}

// Stable ascending order by the numeric "no": the numbers are read once, not
// at every comparison, and the sort moves (number, position) pairs, the
// position breaking ties so that equal numbers keep the database's order.
template <typename Model>
QList<std::shared_ptr<Model>> sortedByNo(QList<std::shared_ptr<Model>> models)
{
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(size_t(models.size()));
    for (qsizetype i = 0; i < models.size(); ++i)
        keyed.emplace_back(models.at(i)->noIntValue(), i);
    // Pairs compare by number, then by position: nos "3", "1", "3" give (3,0), (1,1), (3,2), which
    // sort to (1,1), (3,0), (3,2), so the two 3s keep their order.
    std::sort(keyed.begin(), keyed.end());
    QList<std::shared_ptr<Model>> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const auto& entry : keyed)
        sorted.append(std::move(models[entry.second]));
    return sorted;
}

// Folds CR and LF into spaces so a database message or a collection name stays on one console
// line; "\r\n" becomes two spaces.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Runs the read of one collection: logs a failure, caches the documents of
// an answer (as far as they fit the cache) and hands their field maps on.
// Nothing is cached after a failure or when neither an answer nor an error came.
void readCollection(DocumentDatabase* database, const FirebaseManager::Collection& collection, QStringList fieldsRead,
                    std::function<void(const std::optional<QList<QVariantMap>>& documents)> done)
{
    // Copied into the callback, so the callback carries its own name and key rather than a
    // reference to collection.
    const QString key = keyText(collection.key);
    const QString name = collection.name;
    database->getDocuments(
        collection.name,
        [key, name, fieldsRead = std::move(fieldsRead), done = std::move(done)](
            const std::optional<QuerySnapshot>& answer, const std::optional<DocumentDatabaseError>& error) {
            // An error wins even when an answer came with it, and the cache is left untouched.
            if (error) {
                Console::log(oneLine(error->description));
                done(std::nullopt);
                return;
            }
            if (!answer) {
                done(std::nullopt);
                return;
            }
            QList<QVariantMap> documents;
            documents.reserve(answer->documents.size());
            for (const DocumentSnapshot& document : answer->documents)
                documents.append(document.data);
            // Sized from the full field maps; fieldsRead matters only once the whole documents
            // pass the share.
            FirebaseManager::CacheEntry entry = FirebaseManager::cacheEntry(documents, fieldsRead);
            // The share in MB with one decimal: 67,108,864 / 10 = 6,710,886 bytes, shown as "6.4".
            const QString shareMb = QString::number(double(FirebaseManager::collectionCacheBytes) / (1024 * 1024), 'f',
                                                    1);
            switch (entry.form) {
            case FirebaseManager::CacheForm::wholeDocuments:
                UserDefaults::standard().setObject(entry.documents, key);
                break;
            case FirebaseManager::CacheForm::readFieldsOnly:
                Console::log(
                    QStringLiteral("Catalogue \"%1\": the whole documents take more than %2 MB in the cache; only "
                                   "the fields the app reads are kept.")
                        .arg(oneLine(name))
                        .arg(shareMb));
                UserDefaults::standard().setObject(entry.documents, key);
                break;
            // Nothing is written, so the key keeps whatever an earlier fetch stored.
            case FirebaseManager::CacheForm::notCached:
                Console::log(
                    QStringLiteral("Catalogue \"%1\" takes more than %2 MB in the cache even without the fields "
                                   "the app does not read; it is shown but not cached.")
                        .arg(oneLine(name))
                        .arg(shareMb));
                break;
            }
            // Frees the cached copy before the caller's work; done always receives the full fresh
            // maps, whatever form was cached.
            entry.documents = {};
            done(documents);
        });
}

} // namespace

const QList<FirebaseManager::Collection>& FirebaseManager::drawingCollections()
{
    // Built once on first call. Each key must differ from the others, or two collections would
    // overwrite one cache entry.
    static const QList<Collection> collections{
        {QStringLiteral("Animals"), DefaultsKey::KANIMALS},
        {QStringLiteral("Anime Characters"), DefaultsKey::KANIMECHARACTERS},
        {QStringLiteral("Buildings"), DefaultsKey::KBUILDINGS},
        {QStringLiteral("Colorful"), DefaultsKey::KCOLORFUL},
        {QStringLiteral("Doodles"), DefaultsKey::KDOODLES},
        {QStringLiteral("Face Objects"), DefaultsKey::KFACEOBJECTS},
        {QStringLiteral("Flowers"), DefaultsKey::KFLOWERS},
        {QStringLiteral("Simple Drawings"), DefaultsKey::KSIMPLEDRAWING},
        {QStringLiteral("Tattoo"), DefaultsKey::KTATTOO},
    };
    return collections;
}

const FirebaseManager::Collection& FirebaseManager::aiDrawCategoriesCollection()
{
    static const Collection collection{QStringLiteral("AI Draw Categories"), DefaultsKey::KAIDRAWCATEGORY};
    return collection;
}

const FirebaseManager::Collection& FirebaseManager::drawingCollection(const QString& name)
{
    // A linear search over nine entries; the name must be one of the table's, since falling off
    // the loop is marked unreachable.
    for (const Collection& collection : drawingCollections())
        if (collection.name == name)
            return collection;
    Q_UNREACHABLE();
}

FirebaseManager& FirebaseManager::shared()
{
    // Lives as long as the process, like the database handle it holds.
    static auto* instance = new FirebaseManager(DocumentDatabase::defaultDatabase());
    return *instance;
}

FirebaseManager::FirebaseManager(std::shared_ptr<DocumentDatabase> database)
    : database(std::move(database))
{
}

// Each of the nine fetchers looks its collection up by name, so each literal must match its table
// entry character for character.
void FirebaseManager::fetchAnimals(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Animals")), std::move(completion));
}

void FirebaseManager::fetchAnimeCharacters(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Anime Characters")), std::move(completion));
}

void FirebaseManager::fetchBuildings(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Buildings")), std::move(completion));
}

void FirebaseManager::fetchColorful(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Colorful")), std::move(completion));
}

void FirebaseManager::fetchDoodles(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Doodles")), std::move(completion));
}

void FirebaseManager::fetchFaceObjects(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Face Objects")), std::move(completion));
}

void FirebaseManager::fetchFlowers(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Flowers")), std::move(completion));
}

void FirebaseManager::fetchSimpleDrawings(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Simple Drawings")), std::move(completion));
}

void FirebaseManager::fetchTattoo(CategoryCompletion completion)
{
    fetchDrawingCollection(drawingCollection(QStringLiteral("Tattoo")), std::move(completion));
}

void FirebaseManager::fetchDrawingCollection(const Collection& collection, CategoryCompletion completion)
{
    const QString title = collection.name;
    // Keeps url and no in the trimmed form. A failed read and a collection without a valid drawing
    // both reach the completion as nullptr, while cachedCategory still builds a category from a
    // cached empty list.
    readCollection(database.get(), collection, {urlField, noField},
                   [title, completion = std::move(completion)](const std::optional<QList<QVariantMap>>& documents) {
                       if (!documents) {
                           completion(nullptr);
                           return;
                       }
                       QList<DrawingModelPtr> drawings = drawingsFromDocuments(*documents);
                       if (drawings.isEmpty()) {
                           completion(nullptr);
                           return;
                       }
                       completion(std::make_shared<CategoryModel>(title, std::move(drawings), false));
                   });
}

void FirebaseManager::fetchAIDrawCategories(AIDrawCategoriesCompletion completion)
{
    readCollection(database.get(), aiDrawCategoriesCollection(), {urlField, noField, titleField},
                   [completion = std::move(completion)](const std::optional<QList<QVariantMap>>& documents) {
                       // A failed read and a read with no valid document both give an empty list,
                       // so the caller cannot tell them apart.
                       completion(documents ? aiDrawCategoriesFromDocuments(*documents)
                                            : QList<AIDrawCategoryModelPtr>());
                   });
}

QList<DrawingModelPtr> FirebaseManager::drawingsFromDocuments(const QList<QVariantMap>& documents)
{
    QList<DrawingModelPtr> drawings;
    drawings.reserve(documents.size());
    // Order matters: texts[0] is the url and texts[1] the no, the order the DrawingModel
    // constructor takes them in.
    static const std::array<const QString*, 2> names{&urlField, &noField};
    std::array<const QString*, 2> texts;
    for (const QVariantMap& document : documents) {
        if (textFields(document, names, texts))
            drawings.append(std::make_shared<DrawingModel>(*texts[0], *texts[1], false));
    }
    return sortedByNo(std::move(drawings));
}

QList<AIDrawCategoryModelPtr> FirebaseManager::aiDrawCategoriesFromDocuments(const QList<QVariantMap>& documents)
{
    QList<AIDrawCategoryModelPtr> categories;
    categories.reserve(documents.size());
    static const std::array<const QString*, 3> names{&urlField, &noField, &titleField};
    std::array<const QString*, 3> texts;
    for (const QVariantMap& document : documents) {
        if (textFields(document, names, texts))
            categories.append(std::make_shared<AIDrawCategoryModel>(*texts[0], *texts[1], *texts[2], false));
    }
    return sortedByNo(std::move(categories));
}

CategoryModelPtr FirebaseManager::cachedCategory(const Collection& collection)
{
    // A key holding anything but a list of maps reads as missing through the typed reader and
    // gives nullptr.
    const auto documents = UserDefaultsData::getDictionaryArray(collection.key);
    if (!documents)
        return nullptr;
    // Unlike the fetch, no emptiness check: a cached empty list gives a category with no drawings.
    return std::make_shared<CategoryModel>(collection.name, drawingsFromDocuments(*documents), false);
}

std::optional<QList<AIDrawCategoryModelPtr>> FirebaseManager::cachedAIDrawCategories()
{
    const auto documents = UserDefaultsData::getDictionaryArray(aiDrawCategoriesCollection().key);
    if (!documents)
        return std::nullopt;
    return aiDrawCategoriesFromDocuments(*documents);
}

namespace {
// Whether a value holds anything the store cannot keep as it is; most
// documents hold none, and are then stored without being copied.
bool needsCacheForm(const QVariant& value)
{
    // Only nulls and invalid variants need rewriting, at any depth inside maps and lists; every
    // other type is stored as it is.
    switch (value.typeId()) {
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        return std::any_of(map.cbegin(), map.cend(), needsCacheForm);
    }
    case QMetaType::QVariantList: {
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        return std::any_of(list.cbegin(), list.cend(), needsCacheForm);
    }
    default:
        return false;
    }
}
} // namespace

QVariant FirebaseManager::cacheValue(const QVariant& value)
{
    // The common case: the value is returned as it came, without rebuilding any map or list.
    if (!needsCacheForm(value))
        return value;
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        // {"a": null, "b": "x"} becomes {"a": {"nullValue": true}, "b": "x"}.
        return QVariantMap{{QStringLiteral("nullValue"), true}};
    case QMetaType::QVariantMap: {
        // Every entry goes through cacheValue again, but entries holding no null come back
        // unchanged.
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = cacheValue(*it);
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = cacheValue(item);
        return list;
    }
    case QMetaType::UnknownType:
        // Nothing to keep; an empty map keeps the field and is not text.
        return QVariantMap();
    default:
        return value;
    }
}

namespace {

// CBOR's longest head (a major type with an eight-byte length or value).
constexpr qint64 kHeadBytes = 9;

// A text's stored length: UTF-8, or its UTF-16 units behind a tag when it
// holds a lone surrogate.
qint64 textBytes(const QString& text)
{
    // "héllo" counts 1+2+1+1+1 = 6 bytes, 15 with the head; a surrogate pair counts 2+2, the four
    // bytes of its UTF-8 form.
    qint64 bytes = 0;
    bool surrogates = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        surrogates = surrogates || QChar::isSurrogate(u);
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    // The validity check runs only when a surrogate was seen, so most texts skip it; a lone
    // surrogate is sized as two heads plus two bytes per UTF-16 unit.
    if (surrogates && !UserDefaultsCodec::isValidUnicode(text))
        return 2 * kHeadBytes + 2 * text.size();
    return kHeadBytes + bytes;
}

} // namespace

qint64 FirebaseManager::storedBytes(const QVariant& value, qint64 limit)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return 12; // {"nullValue": true}
    case QMetaType::UnknownType:
        return 1; // an empty map
    case QMetaType::Bool:
        return 1;
    case QMetaType::QString:
        return textBytes(*static_cast<const QString*>(value.constData()));
    case QMetaType::QByteArray:
        return kHeadBytes + static_cast<const QByteArray*>(value.constData())->size();
    case QMetaType::QDateTime:
        return 2 * kHeadBytes;
    case QMetaType::QVariantList: {
        // The list's head, then each item with the room left; once the total passes limit the
        // remaining items are not counted, so the result can exceed limit and is only meant to be
        // compared with it.
        qint64 total = kHeadBytes;
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData())) {
            total += storedBytes(item, limit - total);
            if (total > limit)
                break;
        }
        return total;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        qint64 total = kHeadBytes;
        // Map keys count as text too; the check before each entry keeps the room handed down from
        // going negative.
        for (auto it = map.cbegin(); it != map.cend() && total <= limit; ++it)
            total += textBytes(it.key()) + storedBytes(*it, limit - total);
        return total;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return 2 * kHeadBytes; // a number past 64 bits goes behind a tag
    default:
        // Kept as its text form.
        return value.canConvert<QString>() ? textBytes(value.toString()) : kHeadBytes;
    }
}

FirebaseManager::CacheEntry FirebaseManager::cacheEntry(const QList<QVariantMap>& documents, const QStringList& fields)
{
    // Starts from the head of the outer list and adds each document with the room left, giving up
    // as soon as the share is passed, so an oversized collection is not walked to its end.
    const auto fits = [&](auto&& documentBytes) {
        qint64 total = kHeadBytes;
        for (const QVariantMap& document : documents) {
            total += documentBytes(document, collectionCacheBytes - total);
            if (total > collectionCacheBytes)
                return false;
        }
        return true;
    };
    // Keeps only the listed fields that are present; an absent field stays absent and a non-text
    // one stays non-text through cacheValue, so a trimmed document is valid exactly when the whole
    // one is.
    const auto readFields = [&](const QVariantMap& document) {
        QVariantMap kept;
        for (const QString& field : fields) {
            const auto it = document.constFind(field);
            if (it != document.cend())
                kept.insert(field, *it);
        }
        return kept;
    };

    CacheEntry entry;
    // An empty collection totals 9 bytes and is cached as an empty list.
    if (fits([](const QVariantMap& document, qint64 room) { return storedBytes(QVariant(document), room); })) {
        entry.form = CacheForm::wholeDocuments;
        entry.documents.reserve(documents.size());
        for (const QVariantMap& document : documents)
            entry.documents.append(cacheValue(document));
        return entry;
    }
    // 10,000 documents of about 800 estimated bytes pass the 6,710,886-byte share, while trimmed
    // to url and no at about 150 bytes each they fit, so only those fields are kept.
    if (fits([&](const QVariantMap& document, qint64 room) {
            return storedBytes(QVariant(readFields(document)), room);
        })) {
        entry.form = CacheForm::readFieldsOnly;
        entry.documents.reserve(documents.size());
        for (const QVariantMap& document : documents)
            entry.documents.append(cacheValue(readFields(document)));
        return entry;
    }
    // Neither form fits: form stays notCached and documents stays empty.
    return entry;
}
