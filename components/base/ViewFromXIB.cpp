/*
 * Keeps a process-wide registry of builder functions keyed by class name and lets a widget fill
 * itself with the content its builder returns. finishCreation must run only after the subclass is
 * fully constructed. Inside ViewFromXIB's own constructor, metaObject(), which interfaceName
 * reads, still names the base class. Loading places the built content as the only item of a
 * zero-margin vertical layout and keeps its built size for the size hints.
 */
#include "components/base/ViewFromXIB.h"

#include <QHash>
#include <QVBoxLayout>

#include "platform/base/Console.h"

namespace {

QHash<QString, ViewFromXIB::Builder>& interfaceFiles()
{
    static QHash<QString, ViewFromXIB::Builder> files;
    return files;
}

} // namespace

void ViewFromXIB::registerInterface(const QString& name, Builder builder)
{
    // insert replaces any earlier builder registered under the same name.
    interfaceFiles().insert(name, std::move(builder));
}

bool ViewFromXIB::hasInterface(const QString& name)
{
    return interfaceFiles().contains(name);
}

ViewFromXIB::ViewFromXIB(QWidget* parent)
    : QWidget(parent)
{
}

ViewFromXIB::ViewFromXIB(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , m_createdWithFrame(true)
{
    setGeometry(frame);
}

ViewFromXIB::~ViewFromXIB() = default;

void ViewFromXIB::setCustomView(QWidget* view)
{
    if (m_customView == view)
        return;
    // The previous content is deleted later rather than at once, and setting the same view again
    // does nothing.
    if (m_customView)
        m_customView->deleteLater();
    m_customView = view;
}

QString ViewFromXIB::interfaceName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void ViewFromXIB::finishCreation()
{
    loadViewFromNib(m_createdWithFrame);
}

void ViewFromXIB::loadViewFromNib(bool frameRule)
{
    // The view only hosts the file's content; its own background stays clear.
    setAutoFillBackground(false);

    const QString name = interfaceName();
    const auto it = interfaceFiles().constFind(name);
    // An unregistered name or an empty builder both give no content. The view then only logs a
    // message and stays empty.
    QWidget* content = it != interfaceFiles().constEnd() && *it ? (*it)(this) : nullptr;
    if (!content) {
        Console::log(QStringLiteral("Interface file \"%1\" could not be loaded").arg(name));
        return;
    }
    // The built size is read before the layout resizes the content.
    const QSize designed = content->size();
    setCustomView(content);
    content->setAutoFillBackground(false);

    // The content follows the view's size from now on, which is what the
    // flexible-size content of an interface file does.
    auto* fill = qobject_cast<QVBoxLayout*>(layout());
    if (!fill) {
        delete layout();
        fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
    }
    // takeAt removes layout items only; earlier content widgets were already scheduled for
    // deletion by setCustomView.
    while (fill->count() > 0)
        delete fill->takeAt(0);
    fill->addWidget(content);
    content->setMinimumSize(0, 0);
    content->setGeometry(rect());

    // Only a view made with a frame whose geometry is empty takes the built size; any other view
    // keeps its geometry.
    if (frameRule && geometry().isEmpty() && designed.isValid())
        resize(designed);
    m_designedSize = designed;
    updateGeometry();
}

QSize ViewFromXIB::sizeHint() const
{
    return m_designedSize.isValid() ? m_designedSize : QWidget::sizeHint();
}

QSize ViewFromXIB::minimumSizeHint() const
{
    // The width may shrink to 0, while the height keeps the built content's height.
    return QSize(0, m_designedSize.isValid() ? m_designedSize.height() : 0);
}
