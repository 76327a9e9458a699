#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "core/Models.h"

class ArtGeneratorModel;
class RodaruArtDatabaseModel;
using ArtGeneratorModelPtr = std::shared_ptr<ArtGeneratorModel>;
using RodaruArtDatabaseModelPtr = std::shared_ptr<RodaruArtDatabaseModel>;

// The input fields of each screen the router opens. A screen inherits its
// inputs class, so the router can hand over inputs without knowing the
// screen's own class (screens sit above the router). The router checks the
// screen's class name as well: a storyboard entry of another class is refused.

class DrawingInputs {
public:
    virtual ~DrawingInputs() = default;
    // Exactly one of the three picture inputs is present, read in this order.
    CategoryModelPtr categoryModel;
    ArtGeneratorModelPtr rodaruArtModel;
    RodaruArtDatabaseModelPtr rodaruArtDatabaseModel;
};

class DrawingMainViewControllerInputs : public DrawingInputs {
public:
    std::optional<QImage> image;
};

class DrawingLearnHowToDoViewControllerInputs : public DrawingInputs {};
class DrawingCategoryDetailShowViewControllerInputs : public DrawingInputs {};

class ContentWebViewViewControllerInputs {
public:
    virtual ~ContentWebViewViewControllerInputs() = default;
    std::optional<QUrl> url;
};

class RateUsInputs {
public:
    virtual ~RateUsInputs() = default;
    std::function<void()> dismissBlock;
};

class ConfirmAlertViewControllerInputs {
public:
    virtual ~ConfirmAlertViewControllerInputs() = default;
    ConfirmAlertModelPtr confirmAlertModel;
};

class AIDrawImageViewControllerInputs {
public:
    virtual ~AIDrawImageViewControllerInputs() = default;
    std::optional<QImage> selectedImage;
    std::optional<QUrl> outputFileURL;
};

class AIDrawRegenerateViewControllerInputs {
public:
    virtual ~AIDrawRegenerateViewControllerInputs() = default;
    QString promptText;
    AIDrawCategoryModelPtr aiDrawCategoryModel;
};

class DrawingCategoryDetailViewControllerInputs {
public:
    virtual ~DrawingCategoryDetailViewControllerInputs() = default;
    QList<CategoryModelPtr> categoryArray;
};

class TextEditViewControllerInputs {
public:
    virtual ~TextEditViewControllerInputs() = default;
    std::optional<QString> text;
    std::optional<QFont> font;
};

class AIDrawEnterPromptViewControllerInputs {
public:
    virtual ~AIDrawEnterPromptViewControllerInputs() = default;
    AIDrawCategoryModelPtr aiDrawCategoryModel;
};

class CameraViewControllerInputs {
public:
    virtual ~CameraViewControllerInputs() = default;
    std::function<void(const QImage&)> successBlock;
};
