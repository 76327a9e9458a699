#pragma once

#include <QImage>
#include <QString>
#include <optional>

class CollectionView;

// The empty-state background: an image (aspect-fit) over a centred message
// in "LightPurple", stacked 15 points apart in a strip `height` high at
// `top`. A `top` of 0 or less centres the strip a little above the middle:
// (collection view height - 230) / 2 - 40.
void setEmptyView(CollectionView* collectionView, const QString& message, std::optional<QImage> image, double top,
                  double height);
// Where the strip goes for a view of that height.
double emptyViewTop(double collectionViewHeight, double top);
