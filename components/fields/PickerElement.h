#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One choice of a picker form field. A value: copies are independent.
// `childs` are what a chained child field offers once this element is chosen.
struct PickerElement {
    QString id;      // identity; the picker preselects by equal id
    QString value;   // shown in the picker row and, once chosen, in the field
    QVariant object; // the caller's payload; the field never reads it
    QList<PickerElement> childs;

    PickerElement() = default;
    PickerElement(QString id, QString value, QList<PickerElement> childs = {}, QVariant object = {})
        : id(std::move(id))
        , value(std::move(value))
        , object(std::move(object))
        , childs(std::move(childs))
    {
    }
};
