#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Model objects shared by the catalogue, the screens and the router. The
// catalogue, the category detail and the preview share the same category and
// drawing objects (selection travels in their isSelected flags), so they are
// held by shared pointer.

// Reads an ordering number: a decimal integer with an optional leading sign;
// 0 when empty, when anything else is in it, or when it does not fit 64 bits.
qint64 orderingNumber(const QString& text);

class DrawingModel {
public:
    QString url;
    QString no;
    bool isSelected = false;

    DrawingModel() = default;
    DrawingModel(QString url, QString no, bool isSelected = false)
        : url(std::move(url))
        , no(std::move(no))
        , isSelected(isSelected)
    {
    }

    qint64 noIntValue() const { return orderingNumber(no); }
};
using DrawingModelPtr = std::shared_ptr<DrawingModel>;

class CategoryModel {
public:
    QString title;
    QList<DrawingModelPtr> drawingArray;
    bool isSelected = false;

    CategoryModel() = default;
    CategoryModel(QString title, QList<DrawingModelPtr> drawings, bool isSelected = false)
        : title(std::move(title))
        , drawingArray(std::move(drawings))
        , isSelected(isSelected)
    {
    }
};
using CategoryModelPtr = std::shared_ptr<CategoryModel>;

class AIDrawCategoryModel {
public:
    QString url;
    QString no;
    QString title;
    bool isSelected = false;

    AIDrawCategoryModel() = default;
    AIDrawCategoryModel(QString url, QString no, QString title, bool isSelected = false)
        : url(std::move(url))
        , no(std::move(no))
        , title(std::move(title))
        , isSelected(isSelected)
    {
    }

    qint64 noIntValue() const { return orderingNumber(no); }
};
using AIDrawCategoryModelPtr = std::shared_ptr<AIDrawCategoryModel>;

// A run of styled text; a list of them becomes one attributed text.
struct FontModel {
    QFont font;
    QColor color;
    QString text;
};

// The contents of a confirm sheet. The closures run after the sheet has closed.
class ConfirmAlertModel {
public:
    std::optional<QString> alertTitle = QString();
    std::optional<QString> alertDescription = QString();
    std::optional<QString> buttonOneName;
    std::optional<QString> buttonTwoName;
    std::function<void()> buttonOneActionBlock;
    std::function<void()> buttonTwoActionBlock;

    ConfirmAlertModel(std::optional<QString> alertTitle, std::optional<QString> alertDescription,
                      std::optional<QString> buttonOneName, std::optional<QString> buttonTwoName,
                      std::function<void()> buttonOneActionBlock, std::function<void()> buttonTwoActionBlock)
        : alertTitle(std::move(alertTitle))
        , alertDescription(std::move(alertDescription))
        , buttonOneName(std::move(buttonOneName))
        , buttonTwoName(std::move(buttonTwoName))
        , buttonOneActionBlock(std::move(buttonOneActionBlock))
        , buttonTwoActionBlock(std::move(buttonTwoActionBlock))
    {
    }
};
using ConfirmAlertModelPtr = std::shared_ptr<ConfirmAlertModel>;
