#pragma once

#include <QHash>
#include <QImage>
#include <QMargins>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <utility>

#include "platform/lists/KineticScrollArea.h"
#include "platform/media/PhotoLibrary.h"

class QLabel;
class QPushButton;

// The photo library's pictures as a grid of square thumbnails, newest first,
// as a listing finds them.
// Thumbnails are read off the main thread for the cells on screen (and a
// row either side), those on screen first; a read for a cell that has left
// that range before it started is dropped, so a fling to the end reads the
// last screen, not every row passed. At most maxKeptThumbnails() are held,
// those farthest from the screen going as new ones arrive.
class PhotoLibraryGrid : public KineticScrollArea {
    Q_OBJECT
public:
    explicit PhotoLibraryGrid(QWidget* parent = nullptr);
    ~PhotoLibraryGrid() override;

    // Empties the grid, for a new listing.
    void clearPictures();
    // Adds pictures (newest first) where they belong among those shown;
    // thumbnails already read stay with their pictures.
    void addPictures(const QList<PhotoLibrary::ListedPicture>& newestFirst);
    const QStringList& pictures() const { return m_paths; }

    // Where the cell of a picture lies in the viewport at the current offset.
    QRect cellRect(int index) const;
    // The picture's thumbnail once it has been read (a null image before).
    QImage thumbnail(int index) const { return m_thumbnails.value(index); }
    int keptThumbnailCount() const { return int(m_thumbnails.size()); }
    // kMaxKeptThumbnails, or the cells read for the screen when more.
    int maxKeptThumbnails() const;
    int columnCount() const;
    // The first and last picture whose cells show at the current offset
    // (last < first when none).
    std::pair<int, int> visibleRange() const;

    static constexpr int kSpacing = 2;
    static constexpr int kMinimumColumns = 4;
    static constexpr int kPreferredCellSide = 130;
    // Past this many kept thumbnails, those farthest from the screen go.
    static constexpr int kMaxKeptThumbnails = 240;

signals:
    void pictureTapped(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contentOffsetDidChange() override;
    void viewportSizeDidChange() override;
    void touchEnded(const QPointF& position) override;

private:
    double cellSide() const;
    QRectF contentRect(int index) const;
    void updateContentSize();
    // Asks for the thumbnails of the cells on screen and a row either side,
    // and drops the waiting reads of cells that have left them.
    void updateThumbnailReads();
    void cancelThumbnailReads();
    void thumbnailArrived(const QString& path, const QImage& picture);
    void forgetFarThumbnails();

    // In the order shown, newest first.
    QList<PhotoLibrary::ListedPicture> m_listed;
    QStringList m_paths;
    QHash<int, QImage> m_thumbnails;
    // Reads asked for and not answered yet, by picture.
    QHash<int, quint64> m_reading;
    // Pictures that could not be read keep their placeholder and are not
    // asked for again.
    QSet<int> m_unreadable;
    // The cells read for: those on screen and a row either side.
    int m_readFirst = 0;
    int m_readLast = -1;
    // Thumbnails asked for at another size (or for another list) are
    // dropped when they arrive.
    quint64 m_generation = 0;
    int m_thumbnailPixels = 0;
};

// The photo library step of the image picker: a bar with "Cancel" and the
// title, the grid (or a hint when the library holds no picture), and one
// entry at the bottom that opens the system's own file dialog for a picture
// from elsewhere. It only tells what was tapped; the picker does the rest.
class PhotoLibraryView : public QWidget {
    Q_OBJECT
public:
    explicit PhotoLibraryView(QWidget* parent = nullptr);
    ~PhotoLibraryView() override;

    // Lists the folder again (empty: the user's pictures folder), in the
    // background: the grid fills as pictures are found, and the hint shows
    // once the listing has found none.
    void load(const QString& folder);
    bool isListing() const { return m_listing != 0; }
    void setSafeAreaInsets(const QMargins& insets);

    PhotoLibraryGrid* grid() const { return m_grid; }
    QWidget* emptyHint() const { return m_emptyHint; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* otherFilesButton() const { return m_otherFilesButton; }

    static constexpr int kBarHeight = 52;
    static constexpr int kOtherFilesRowHeight = 56;

signals:
    void pictureTapped(const QString& path);
    void cancelTapped();
    void otherFilesTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutViews();

    QMargins m_safeArea;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_title = nullptr;
    PhotoLibraryGrid* m_grid = nullptr;
    QWidget* m_emptyHint = nullptr;
    QPushButton* m_otherFilesButton = nullptr;
    // The listing under way (0 when none).
    quint64 m_listing = 0;
};
