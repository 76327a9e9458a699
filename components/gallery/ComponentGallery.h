#pragma once

#include <QPointer>
#include <optional>

#include "components/sheets/ImagePicker.h"
#include "platform/ui/ViewController.h"

class APageControl;
class CarouselPageControl;
class CornerImageView;
class CustomPageControl;
class CustomTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A scrollable page that shows the reusable interface components at work:
// the form fields with their kinds, pickers and errors, the password and
// image text fields, the corner and ratio image views, the image picker and
// the page controls. Opened on its own for trying the components out.
class ComponentGallery : public ViewController, public ImagePickerDelegate {
    Q_OBJECT
public:
    explicit ComponentGallery(QWidget* parent = nullptr);
    ~ComponentGallery() override;

    // The column the sections are stacked in (later sections append here).
    QVBoxLayout* sectionsLayout() const { return m_sections; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Adds a titled section and returns its content widget.
    QWidget* addSection(const QString& title);

    void didSelect(const std::optional<QImage>& image) override;

protected:
    void viewDidLoad() override;

private:
    void buildFormFields();
    void buildTextFields();
    void buildImageViews();
    void buildImagePicker();
    void buildPageControls();
    void showPage(int page);

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_sections = nullptr;
    ImagePicker* m_imagePicker = nullptr;
    CornerImageView* m_pickedImage = nullptr;
    QLabel* m_pickerStatus = nullptr;
    CustomPageControl* m_customPageControl = nullptr;
    APageControl* m_aPageControl = nullptr;
    CarouselPageControl* m_carouselPageControl = nullptr;
    QLabel* m_pageLabel = nullptr;
    int m_page = 0;
};
