/*
 * Presents a gauge to assistive technology through Qt's accessibility framework. Once the factory
 * is installed, Qt calls create to get a gauge's interface and reaches its value methods through
 * interface_cast. Those methods read the gauge on each call, so no copy here can go stale. Changes
 * travel the other way, through notifyValueChanged.
 */
#include "TGaugeAccessible.h"

#include "TGauge.h"

#include <QAccessible>

TGaugeAccessible::TGaugeAccessible(TGauge *gauge)
    : QAccessibleWidget(gauge, QAccessible::ProgressBar)
{ }

QAccessibleInterface *TGaugeAccessible::create(const QString &className, QObject *object)
{
    // The class name is what justifies the static_cast; isWidgetType alone proves only a QWidget.
    if (className == QLatin1String("TGauge") && object && object->isWidgetType())
        return new TGaugeAccessible(static_cast<TGauge *>(object));
    return nullptr;
}

void TGaugeAccessible::registerFactory()
{
    // A function-local static is initialised once, so later calls do not install the factory
    // again.
    static const bool registered = [] {
        QAccessible::installFactory(&TGaugeAccessible::create);
        return true;
    }();
    Q_UNUSED(registered);
}

void TGaugeAccessible::notifyValueChanged(TGauge *gauge)
{
    // Only while assistive technology listens: a join sets the gauges often.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(gauge, QVariant::fromValue(gauge->progress()));
    QAccessible::updateAccessibility(&event);
}

TGauge *TGaugeAccessible::gauge() const
{
    return static_cast<TGauge *>(widget());
}

void *TGaugeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast must come before the conversion to void *: with two base classes, the value
    // interface need not share the object's address.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TGaugeAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return gauge()->text();
    return QAccessibleWidget::text(kind);
}

QVariant TGaugeAccessible::currentValue() const
{
    return QVariant::fromValue(gauge()->progress());
}

// The gauge shows progress; assistive technology does not set it.
void TGaugeAccessible::setCurrentValue(const QVariant &value)
{
    Q_UNUSED(value);
}

QVariant TGaugeAccessible::maximumValue() const
{
    return QVariant::fromValue(gauge()->maxValue());
}

QVariant TGaugeAccessible::minimumValue() const
{
    return QVariant::fromValue(gauge()->minValue());
}

QVariant TGaugeAccessible::minimumStepSize() const
{
    return QVariant::fromValue(qint64 {0});
}
