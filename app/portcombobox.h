#ifndef PORTCOMBOBOX_H
#define PORTCOMBOBOX_H

#include <QComboBox>

// The port box: says when its list is about to open, so that the list can be
// read again and show an adapter plugged in since. It keeps the width the
// form gives it whatever the ports are called: a long name is shown shortened
// in its middle, whole in the box's tool tip and in the open list.
class PortComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit PortComboBox(QWidget *parent = nullptr);
    void showPopup() override;
    // The current port's name as the box shows it, shortened to its width.
    QString shownText() const;
    // The tool tip follows the current port: its name and what the platform
    // knows of it.
    void updateToolTip();

signals:
    void aboutToShowPopup();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
};

#endif // PORTCOMBOBOX_H
