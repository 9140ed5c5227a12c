#ifndef PORTIDENTITY_H
#define PORTIDENTITY_H

#include <QString>

// The device a port name opens: a character device by its device number, any
// other file by its inode, a name that does not resolve by its absolute path.
// Two names of one port (a symlink, /dev/serial/by-path) give the same text.
QString deviceIdentity(const QString &port);

#endif // PORTIDENTITY_H
