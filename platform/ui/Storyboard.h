#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ui/ViewController.h"

// Screens by storyboard name and identifier. Each storyboard may name one
// initial screen. The app registers its screens once at start-up (a static
// library drops unreferenced self-registering objects, so registration is an
// explicit call).
namespace Storyboard {

using Factory = std::function<ViewController*()>;

// Registers (or replaces) a screen. With isInitial, it also becomes the
// storyboard's initial screen.
void registerScreen(const QString& storyboard, const QString& identifier, Factory factory, bool isInitial = false);

// The usual case: the identifier is the class name.
template <class T>
void registerClass(const QString& storyboard, bool isInitial = false)
{
    registerScreen(
        storyboard, QString::fromLatin1(T::staticMetaObject.className()), [] { return new T; }, isInitial);
}

// A new screen (owned by the caller), or nullptr when unknown.
ViewController* instantiate(const QString& storyboard, const QString& identifier);
ViewController* instantiateInitial(const QString& storyboard);

// The screen with T's class name as identifier, when it is a T; a screen of
// another class is deleted and nullptr returned.
template <class T>
T* instantiateAs(const QString& storyboard)
{
    ViewController* vc = instantiate(storyboard, QString::fromLatin1(T::staticMetaObject.className()));
    T* typed = qobject_cast<T*>(vc);
    if (vc && !typed)
        delete vc;
    return typed;
}

// The class name of `object` without its namespaces: what a screen's
// identifier is compared with.
QString plainClassName(const QObject* object);

bool contains(const QString& storyboard, const QString& identifier);
QStringList identifiers(const QString& storyboard);
QString initialIdentifier(const QString& storyboard);

// Tests: forget every registration.
void clear();

} // namespace Storyboard
