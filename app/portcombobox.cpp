#include "portcombobox.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // The names in the list never widen the box: the column of the form
    // decides its width.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    connect(this, &QComboBox::currentTextChanged, this, &PortComboBox::updateToolTip);
}

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    // The open list is as wide as its longest name needs.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 8);
    QComboBox::showPopup();
}

void PortComboBox::updateToolTip()
{
    const QString name = currentText();
    const QString known = itemData(currentIndex(), Qt::ToolTipRole).toString();
    setToolTip(known.isEmpty() || known == name ? name : name + QLatin1Char('\n') + known);
}

QRect PortComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QString PortComboBox::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textRect().width());
}

// QComboBox's own painting, with the text shortened rather than cut.
void PortComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
