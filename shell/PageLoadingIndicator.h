#pragma once

#include "components/base/SpokeSpinner.h"

// A spinning wheel that says "loading", 36 pixels square. Hidden while
// stopped; starting brings it in front of the page.
class PageLoadingIndicator : public SpokeSpinner {
    Q_OBJECT
public:
    explicit PageLoadingIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
