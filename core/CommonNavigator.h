#pragma once

#include <QFont>
#include <QImage>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/ScreenInputs.h"

class ViewController;

// Screens never create one another: they ask the router, which makes the
// destination from its storyboard, hands it its inputs and pushes or
// presents it from the calling screen. The calling screen comes last.
class CommonNavigator {
public:
    void openWebPage(std::optional<QUrl> url, ViewController* from);
    void openDrawing(std::optional<QImage> image, CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                     RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from);
    void openLearnHowToDo(CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                          RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from);
    void showRateUsNew(std::function<void()> completion, ViewController* from);
    void showRateUs(std::function<void()> completion, ViewController* from);
    void showConfirmAlert(ConfirmAlertModelPtr model, ViewController* from);
    void openCaptureResult(std::optional<QImage> image, std::optional<QUrl> fileUrl, ViewController* from);
    void openRegenerate(const QString& promptText, AIDrawCategoryModelPtr category, ViewController* from);
    void openCategoryDetail(QList<CategoryModelPtr> categories, ViewController* from);
    void openCategoryDetailShow(CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                                RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from);
    void openTextEdit(std::optional<QString> text, std::optional<QFont> font, ViewController* from);
    void openEnterPrompt(AIDrawCategoryModelPtr category, ViewController* from);
    void openCamera(std::function<void(const QImage&)> completion, ViewController* from);
};

// The one router of the process.
CommonNavigator& commonNavigator();
