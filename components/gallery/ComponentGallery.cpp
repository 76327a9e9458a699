/*
 * Builds a scrolling demo page of the app's components. viewDidLoad makes a scroll area holding a
 * vertical column, and each build step adds a titled white card through addSection and fills it
 * with examples. addSection reads the page from m_scroll->widget(), so the build steps must run
 * after the page is set on the scroll area. The image-picker callbacks share m_pickedImage and
 * m_pickerStatus. The three page controls and the page label are kept in step through m_page and
 * showPage.
 */
#include "components/gallery/ComponentGallery.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/base/ViewExtensions.h"
#include "components/carousel/CarouselPageControl.h"
#include "components/carousel/CarouselViewGallery.h"
#include "components/fields/CustomTextField.h"
#include "components/fields/ImageTextField.h"
#include "components/fields/PasswordTextField.h"
#include "components/fields/TextFieldProperties.h"
#include "components/paging/APageControl.h"
#include "components/paging/CustomPageControl.h"
#include "components/pictures/CornerImageView.h"
#include "components/pictures/RatioBasedImageView.h"
#include "platform/base/Assets.h"

namespace {

// Layout metrics in pixels.
constexpr int kPageMargin = 16;
constexpr int kCardPadding = 16;
constexpr int kSectionSpacing = 20;
// Page count for all three page controls. Previous and Next wrap around modulo this number.
constexpr int kGalleryPages = 5;
// Compared with QString::size, which counts UTF-16 units, not grapheme clusters.
constexpr int kMinimumPasswordLength = 8;
constexpr int kRatioViewHeight = 80;

// Colours are looked up by asset name each time they are used.
QColor pageBackground()
{
    return Assets::color("Color50");
}
QColor accent()
{
    return Assets::color("LightPurple");
}
QColor headingColor()
{
    return Assets::color("DarkPurple");
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Assets::font("Inter-Regular", 12));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Assets::color("GreyColor").name()));
    label->setWordWrap(true);
    return label;
}

// A 40-pixel height with a 20-pixel radius makes both ends fully round. The pressed state switches
// to the heading colour.
QPushButton* pillButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Assets::font("Inter-Semibold", 14));
    button->setFixedHeight(40);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 20px;"
                       " padding: 0 18px; } QPushButton:pressed { background: %2; }")
            .arg(accent().name(), headingColor().name()));
    return button;
}

// A small landscape: sky, sun and two hills, so the image views have a
// picture whose shape shows.
QImage landscape(const QSize& size)
{
    // Every pixel of the new image is covered by the sky fill below, before anything else is
    // drawn.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x7B, 0x4F, 0xEA));
    sky.setColorAt(1, QColor(0xF7, 0xC9, 0x8B));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xE0, 0x82));
    // The sun sits at 72% of the width and 35% of the height, with a radius of 12% of the height.
    painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.35), size.height() * 0.12, size.height() * 0.12);
    // The far hill is a curve across the image, closed down to both bottom corners. Its alpha of
    // 200 lets the sky show through slightly.
    QPainterPath far;
    far.moveTo(0, size.height() * 0.7);
    far.cubicTo(size.width() * 0.3, size.height() * 0.45, size.width() * 0.6, size.height() * 0.8, size.width(),
                size.height() * 0.6);
    far.lineTo(size.width(), size.height());
    far.lineTo(0, size.height());
    painter.fillPath(far, QColor(0x2E, 0x1A, 0x66, 200));
    // The near hill is drawn last and opaque, so it covers the lower part of the far one.
    QPainterPath near;
    near.moveTo(0, size.height() * 0.85);
    near.cubicTo(size.width() * 0.4, size.height() * 0.7, size.width() * 0.7, size.height() * 0.95, size.width(),
                 size.height() * 0.8);
    near.lineTo(size.width(), size.height());
    near.lineTo(0, size.height());
    painter.fillPath(near, QColor(0x1C, 0x15, 0x33));
    return image;
}

QPixmap pill(const QSize& size, const QColor& color)
{
    // Drawn at twice the size with device pixel ratio 2, so the pill keeps its logical size and
    // stays sharp on dense screens. The transparent fill clears the buffer before painting.
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Half the shorter side gives round ends. Example: 14x6 gives radius 3; a 6x6 pill becomes a
    // circle.
    const double radius = qMin(size.width(), size.height()) / 2.0;
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return pixmap;
}

// A validator for the gallery's password field.
class LengthValidator : public QObject, public PasswordTextFieldDelegate {
public:
    using QObject::QObject;
    // Example: 7 characters fail and 8 pass. The gallery's password field calls this through
    // passwordTextChanged.
    bool isValidPassword(const QString& text) override { return text.size() >= kMinimumPasswordLength; }
};

// Each country carries its cities as childs, which the chained city field offers once that country
// is chosen.
QList<PickerElement> countries()
{
    return {
        PickerElement("in", "India",
                      {PickerElement("in-mum", "Mumbai"), PickerElement("in-del", "Delhi"),
                       PickerElement("in-blr", "Bengaluru")}),
        PickerElement("fr", "France", {PickerElement("fr-par", "Paris"), PickerElement("fr-lyo", "Lyon")}),
        PickerElement(
            "jp", "Japan",
            {PickerElement("jp-tok", "Tokyo"), PickerElement("jp-osa", "Osaka"), PickerElement("jp-kyo", "Kyoto")}),
    };
}

} // namespace

// Nothing is built here; the page is built in viewDidLoad.
ComponentGallery::ComponentGallery(QWidget* parent)
    : ViewController(parent)
{
}

ComponentGallery::~ComponentGallery() = default;

void ComponentGallery::viewDidLoad()
{
    // The base class runs first, before any of this page's own setup.
    ViewController::viewDidLoad();
    setBackgroundColor(pageBackground());

    m_scroll = new QScrollArea(this);
    // widgetResizable makes the page follow the viewport width. With the horizontal bar off, the
    // page scrolls only vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    // The page paints its own background, so the scroll viewport does not show through between
    // cards.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, pageBackground());
    page->setPalette(palette);
    m_sections = new QVBoxLayout(page);
    // The top margin adds the safe-area top inset, so the heading clears it.
    m_sections->setContentsMargins(kPageMargin, kPageMargin + safeAreaInsets().top(), kPageMargin, kPageMargin);
    m_sections->setSpacing(kSectionSpacing);

    auto* heading = new QLabel(QStringLiteral("Components"), page);
    heading->setFont(Assets::font("Inter-Bold", 26));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(headingColor().name()));
    m_sections->addWidget(heading);

    // The page must be on the scroll area before the build steps, because addSection fetches it
    // from there.
    m_scroll->setWidget(page);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_scroll);

    buildFormFields();
    buildTextFields();
    buildImageViews();
    buildImagePicker();
    buildPageControls();
    QWidget* carouselCard = addSection(QStringLiteral("Carousel"));
    // The static_cast holds because addSection always installs a QVBoxLayout on the card.
    static_cast<QVBoxLayout*>(carouselCard->layout())->addWidget(new CarouselViewGallery(carouselCard));
    // The trailing stretch keeps the sections at the top when the content is shorter than the
    // viewport.
    m_sections->addStretch(1);
}

// Stacks a header label and a white, rounded card in one section widget and appends it to the page
// column. The card is returned for filling, with a QVBoxLayout that callers cast to.
QWidget* ComponentGallery::addSection(const QString& title)
{
    QWidget* page = m_scroll->widget();
    auto* header = new QLabel(title, page);
    header->setFont(Assets::font("Inter-Semibold", 17));
    header->setStyleSheet(QStringLiteral("color: %1;").arg(headingColor().name()));
    auto* card = new QWidget(page);
    ViewStyle::of(card)->setBackgroundColor(Qt::white);
    ViewStyle::of(card)->setCornerRadius(16);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(12);

    auto* section = new QWidget(page);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(header);
    stack->addWidget(card);
    m_sections->addWidget(section);
    return card;
}

void ComponentGallery::buildFormFields()
{
    QWidget* card = addSection(QStringLiteral("Form fields"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());

    // Return walks the fields in tag order.
    auto* name = new CustomTextField(card);
    // Tags 1 to 7 set the walking order. Only the last tagged field, amount, has isNext false.
    name->setTag(1);
    name->setTitleText(QStringLiteral("Full name"));
    name->setIsFullName(true);
    name->setIsNext(true);
    name->setPlaceholder(QStringLiteral("Letters and spaces"));
    column->addWidget(name);

    auto* email = new CustomTextField(card);
    email->setTag(2);
    email->setTitleText(QStringLiteral("Email"));
    email->setIsEmailID(true);
    email->setIsLowercase(true);
    email->setIsNext(true);
    email->setPlaceholder(QStringLiteral("name@example.com"));
    email->setLeftImage(Assets::image("InfoCircle", QSizeF(18, 18), Assets::color("Color400")));
    column->addWidget(email);

    auto* password = new CustomTextField(card);
    password->setTag(3);
    password->setTitleText(QStringLiteral("Password"));
    password->setIsPassword(true);
    password->setIsNext(true);
    password->setPlaceholder(QStringLiteral("At least 8 characters"));
    column->addWidget(password);

    auto* card1 = new CustomTextField(card);
    card1->setTag(4);
    card1->setTitleText(QStringLiteral("Card number"));
    card1->setIsCardNumber(true);
    card1->setIsNext(true);
    card1->setPlaceholder(QStringLiteral("1234 5678 9012 3456"));
    column->addWidget(card1);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* expiry = new CustomTextField(card);
    expiry->setTag(5);
    expiry->setTitleText(QStringLiteral("Expiry"));
    expiry->setIsExpireDate(true);
    expiry->setIsNext(true);
    expiry->setPlaceholder(QStringLiteral("MM/YY"));
    auto* cvv = new CustomTextField(card);
    cvv->setTag(6);
    cvv->setTitleText(QStringLiteral("CVV"));
    cvv->setIsCvvNo(true);
    cvv->setIsNext(true);
    cvv->setPlaceholder(QStringLiteral("123"));
    row->addWidget(expiry);
    row->addWidget(cvv);
    column->addLayout(row);

    auto* amount = new CustomTextField(card);
    amount->setTag(7);
    amount->setTitleText(QStringLiteral("Amount"));
    amount->setIsDollerComma(true);
    amount->setIsNext(false);
    amount->setPlaceholder(QStringLiteral("$0.00"));
    column->addWidget(amount);

    auto* checked = new CustomTextField(card);
    checked->setTitleText(QStringLiteral("Username"));
    checked->setPlaceholder(QStringLiteral("Pick a name"));
    checked->setFieldText(QStringLiteral("me"));
    checked->setIsNext(false);
    column->addWidget(checked);
    auto* validate = pillButton(QStringLiteral("Check username"), card);
    column->addWidget(validate, 0, Qt::AlignLeft);
    // The context object is the field, so the lambda is disconnected if the field goes first.
    // Example: "me" trims to 2 characters, under 3, so the long error shows. Three or more
    // characters clear the error with nullopt.
    connect(validate, &QPushButton::clicked, checked, [checked] {
        const bool tooShort = checked->tf()->text().trimmed().size() < 3;
        checked->setErrorMessage(tooShort ? std::optional<QString>(
                                     QStringLiteral("Usernames need at least three characters, letters or digits, "
                                                    "and must not be taken already."))
                                          : std::nullopt);
    });
    checked->setErrorMessage(QStringLiteral("Usernames need at least three characters."));

    column->addWidget(caption(QStringLiteral("Chained pickers: choosing a country empties the city."), card));
    auto* country = new CustomTextField(card);
    country->setTitleText(QStringLiteral("Country"));
    country->setPlaceholder(QStringLiteral("Choose a country"));
    country->setRightImage(Assets::image("ArrowRight", QSizeF(16, 16), Assets::color("Color400")));
    auto* city = new CustomTextField(card);
    city->setTitleText(QStringLiteral("City"));
    city->setPlaceholder(QStringLiteral("Choose a city"));
    city->setRightImage(Assets::image("ArrowRight", QSizeF(16, 16), Assets::color("Color400")));
    // The city field starts with an empty list, because its choices are the childs of whichever
    // country is chosen through setChildTF.
    country->configurePicker(countries());
    city->configurePicker({});
    country->setChildTF(city);
    column->addWidget(country);
    column->addWidget(city);

    auto* date = new CustomTextField(card);
    date->setTitleText(QStringLiteral("Date"));
    date->setPlaceholder(QStringLiteral("Choose a date"));
    // Created without a parent and handed to the field. Each dateTimeChanged is forwarded to
    // datePickerChanged.
    auto* datePicker = new QDateTimeEdit(QDateTime::currentDateTime());
    datePicker->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    datePicker->setCalendarPopup(true);
    date->setDatePicker(datePicker);
    connect(datePicker, &QDateTimeEdit::dateTimeChanged, date,
            [date, datePicker] { date->datePickerChanged(datePicker); });
    column->addWidget(date);
}

void ComponentGallery::buildTextFields()
{
    QWidget* card = addSection(QStringLiteral("Text fields"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    // One stylesheet shared by all three fields in this card.
    const QString fieldStyle = QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 10px;"
                                              " min-height: 40px; color: %2; }")
                                   .arg(Assets::color("Color100").name(), Assets::color("Color900-0").name());

    column->addWidget(
        caption(QStringLiteral("Password with eye toggle; the checkmark shows from 8 characters."), card));
    auto* password = new PasswordTextField(card);
    password->setStyleSheet(fieldStyle);
    password->setFixedHeight(40);
    password->setSecureTextEntry(true);
    password->setPlaceholderText(QStringLiteral("Password"));
    // The validator is parented to the field, so it lives exactly as long as the field.
    password->setPasswordDelegate(new LengthValidator(password));
    // Called once so the checkmark matches the starting text. Empty text never shows it.
    password->passwordTextChanged();
    TextField::setLeftPadding(password, 12);
    // Always keeps the eye toggle visible while the field is unfocused.
    TextField::setRightViewMode(password, TextFieldViewMode::Always);
    password->passwordToggleVisibilityView()->setTintColor(accent());
    column->addWidget(password);

    column->addWidget(caption(QStringLiteral("Image text field with a picture on each side."), card));
    auto* imageField = new ImageTextField(card);
    imageField->setStyleSheet(fieldStyle);
    imageField->setFixedHeight(40);
    imageField->setPlaceholderText(QStringLiteral("Search drawings"));
    imageField->setLeftImage(Assets::image("Zoom", QSizeF(18, 18), Assets::color("Color400")));
    imageField->setRightImage(Assets::image("Close", QSizeF(16, 16), Assets::color("Color400")));
    column->addWidget(imageField);

    column->addWidget(
        caption(QStringLiteral("At most 5 characters (an emoji counts as one), purple placeholder."), card));
    auto* limited = new QLineEdit(card);
    limited->setStyleSheet(fieldStyle);
    limited->setFixedHeight(40);
    limited->setPlaceholderText(QStringLiteral("Five max"));
    TextField::setPlaceHolderColor(limited, accent());
    TextField::setLeftPadding(limited, 16);
    TextField::setRightPadding(limited, 16);
    // The limit counts grapheme clusters, and it applies only to what the user types.
    TextField::setMaxLength(limited, 5);
    column->addWidget(limited);
}

void ComponentGallery::buildImageViews()
{
    QWidget* card = addSection(QStringLiteral("Image views"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());

    column->addWidget(caption(QStringLiteral("Corner image view: the picture's own corners are rounded."), card));
    auto* corner = new CornerImageView(landscape(QSize(640, 400)), card);
    corner->setFixedHeight(150);
    ViewStyle::of(corner)->setBackgroundColor(Assets::color("Color100"));
    column->addWidget(corner);

    column->addWidget(caption(QStringLiteral("Ratio-based image views: 2:1, 1:2, and 2:1 held to a square."), card));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* wide = new RatioBasedImageView(landscape(QSize(400, 200)), card);
    auto* tall = new RatioBasedImageView(landscape(QSize(200, 400)), card);
    auto* square = new RatioBasedImageView(card);
    square->setMaxAspectRatio(1);
    square->setContentMode(ImageView::ContentMode::AspectFill);
    square->setImage(landscape(QSize(400, 200)));
    // Each view is 80 high and as wide as 80 times its aspect constraint, or square when it has
    // none. Example: a constraint of 2 gives 160 by 80.
    for (RatioBasedImageView* view : {wide, tall, square}) {
        view->setFixedHeight(kRatioViewHeight);
        view->setFixedWidth(int(kRatioViewHeight * view->aspectRatioConstraint().value_or(1)));
        row->addWidget(view, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    row->addStretch(1);
    column->addLayout(row);
}

void ComponentGallery::buildImagePicker()
{
    QWidget* card = addSection(QStringLiteral("Image picker"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    m_imagePicker = new ImagePicker(this, this, this);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_pickedImage = new CornerImageView(card);
    m_pickedImage->setFixedSize(96, 96);
    ViewStyle::of(m_pickedImage)->setBackgroundColor(Assets::color("Color100"));
    ViewStyle::of(m_pickedImage)->setCornerRadius(CornerImageView::kCornerRadius);
    row->addWidget(m_pickedImage);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    m_pickerStatus = caption(QStringLiteral("No photo yet. The picker offers the camera when one is attached."), card);
    auto* choose = pillButton(QStringLiteral("Choose photo"), card);
    side->addWidget(m_pickerStatus);
    side->addWidget(choose, 0, Qt::AlignLeft);
    row->addLayout(side, 1);
    column->addLayout(row);

    // hasPhoto is read at click time from whether the view holds an image. The first callback
    // clears the view, repaints it and updates the status; the second only updates the status.
    connect(choose, &QPushButton::clicked, this, [this, choose] {
        const bool hasPhoto = !m_pickedImage->image().isNull();
        m_imagePicker->present(
            choose, hasPhoto,
            [this] {
                m_pickedImage->setImage(QImage());
                m_pickedImage->update();
                m_pickerStatus->setText(QStringLiteral("Photo removed."));
            },
            hasPhoto, [this] { m_pickerStatus->setText(QStringLiteral("This is your photo.")); });
    });
}

void ComponentGallery::didSelect(const std::optional<QImage>& image)
{
    // No image means the user chose nothing; the current photo is left as it is.
    if (!image) {
        m_pickerStatus->setText(QStringLiteral("Nothing chosen."));
        return;
    }
    m_pickedImage->setImage(*image);
    m_pickerStatus->setText(
        QStringLiteral("Chosen: %1 x %2 pixels, cropped square.").arg(image->width()).arg(image->height()));
}

void ComponentGallery::buildPageControls()
{
    QWidget* card = addSection(QStringLiteral("Page controls"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());

    column->addWidget(caption(QStringLiteral("Custom page control with its own pictures"), card));
    m_customPageControl = new CustomPageControl(card);
    // The current page's mark is a 14x6 pill and the other marks are 6x6 dots.
    m_customPageControl->setCurrentPageImage(pill(QSize(14, 6), accent()));
    m_customPageControl->setOtherPagesImage(pill(QSize(6, 6), Assets::color("Color200")));
    m_customPageControl->setNumberOfPages(kGalleryPages);
    column->addWidget(m_customPageControl);

    column->addWidget(caption(QStringLiteral("Gold radio page control"), card));
    m_aPageControl = new APageControl(card);
    m_aPageControl->setNumberOfPages(kGalleryPages);
    column->addWidget(m_aPageControl);

    column->addWidget(
        caption(QStringLiteral("Page indicator: outlined marks, the current one filled and wider"), card));
    m_carouselPageControl = new CarouselPageControl(card);
    m_carouselPageControl->setItemSpacing(8);
    m_carouselPageControl->setInteritemSpacing(8);
    m_carouselPageControl->setStrokeColor(Assets::color("Color400"), ControlState::Normal);
    m_carouselPageControl->setFillColor(accent(), ControlState::Selected);
    QPainterPath wideMark;
    // The selected mark is 16 by 8 with radius 4, starting 4 to the left of the mark origin, so it
    // spreads past an ordinary mark on both sides.
    wideMark.addRoundedRect(QRectF(-4, 0, 16, 8), 4, 4);
    m_carouselPageControl->setPath(wideMark, ControlState::Selected);
    m_carouselPageControl->setAlpha(0.8, ControlState::Normal);
    m_carouselPageControl->setNumberOfPages(kGalleryPages);
    m_carouselPageControl->setFixedHeight(24);
    column->addWidget(m_carouselPageControl);

    auto* row = new QHBoxLayout;
    m_pageLabel = caption(QString(), card);
    auto* previous = pillButton(QStringLiteral("Previous"), card);
    auto* next = pillButton(QStringLiteral("Next"), card);
    row->addWidget(m_pageLabel, 1);
    row->addWidget(previous);
    row->addWidget(next);
    column->addLayout(row);

    // Adding kGalleryPages keeps the operand non-negative before the modulo. Example: from page 0,
    // Previous gives (0 + 5 - 1) % 5 = 4.
    connect(previous, &QPushButton::clicked, this, [this] { showPage((m_page + kGalleryPages - 1) % kGalleryPages); });
    connect(next, &QPushButton::clicked, this, [this] { showPage((m_page + 1) % kGalleryPages); });
    // Only the custom and gold controls report taps. The carousel indicator is moved only through
    // showPage.
    connect(m_customPageControl, &PageControl::valueChanged, this, [this](int page) { showPage(page); });
    connect(m_aPageControl, &PageControl::valueChanged, this, [this](int page) { showPage(page); });
    // The initial call puts every control and the label on page 0.
    showPage(0);
}

// Pushes one page index to all three controls and the label, which is 1-based. Example: page 4
// shows "Page 5 of 5". Callers pass 0 to kGalleryPages - 1.
void ComponentGallery::showPage(int page)
{
    m_page = page;
    m_customPageControl->setCurrentPage(page);
    m_aPageControl->setCurrentPage(page);
    m_carouselPageControl->setCurrentPage(page);
    m_pageLabel->setText(QStringLiteral("Page %1 of %2").arg(page + 1).arg(kGalleryPages));
}
