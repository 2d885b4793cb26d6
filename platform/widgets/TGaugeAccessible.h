#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class TGauge;

// A gauge as assistive technology sees it: a progress bar whose value runs
// from MinValue to MaxValue and stands at Progress, read out as the
// percentage the gauge shows.
class TGaugeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TGaugeAccessible(TGauge *gauge);

    // For QAccessible::installFactory: the interface of every TGauge.
    static QAccessibleInterface *create(const QString &className, QObject *object);
    // Installs the factory once; every gauge calls it as it is made.
    static void registerFactory();
    // Tells assistive technology that the shown percentage changed.
    static void notifyValueChanged(TGauge *gauge);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TGauge *gauge() const;
};
