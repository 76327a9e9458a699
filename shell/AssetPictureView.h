#pragma once

#include <QString>
#include <QWidget>

// One bundled picture, drawn whole and centred at whatever size the view
// gets (rendered anew for each size, so it stays sharp).
class AssetPictureView : public QWidget {
    Q_OBJECT
public:
    explicit AssetPictureView(const QString& name = {}, QWidget* parent = nullptr);

    void setPictureName(const QString& name);
    QString pictureName() const { return m_name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
};
