#include "link/PortInput.h"

#include <QElapsedTimer>

#include <cerrno>

#include <poll.h>

// Polls the port's native handle for input without reading it, so a wait that ends empty raises no
// port error.
bool PortInput::waitReadable(QSerialPort& port, int ms)
{
    const auto handle = port.handle();
    if (!port.isOpen() || handle < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        struct pollfd watched = { handle, POLLIN, 0 };
        // After each interruption by a signal, the poll is repeated with only the time left, so ms
        // bounds the whole wait.
        const int left = ms <= 0 ? 0 : int(qMax<qint64>(0, ms - clock.elapsed()));
        const int ready = ::poll(&watched, 1, left);
        if (ready > 0)
            return (watched.revents & POLLIN) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}
