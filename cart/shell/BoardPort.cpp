/*
 * Opens a board's serial port in raw mode and turns its byte stream into type and value packets.
 * OpenPowCom hands out a non-blocking descriptor; ReadPacket reads from it one byte at a time and
 * passes each byte to Feed. A half packet waits in the reader between calls, so bytes of two ports
 * must not go through the same reader.
 */
#include "cart/shell/BoardPort.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int OpenPowCom(const char* device)
{
    std::printf("open pow com : %s\n", device ? device : "");
    const int fd = device ? open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        std::printf("com : %s\n", std::strerror(errno));
        return -1;
    }
    termios options {};
    if (tcgetattr(fd, &options) != 0) {
        std::printf("com : %s\n", std::strerror(errno));
        close(fd);
        return -1;
    }
    cfsetispeed(&options, B115200);
    cfsetospeed(&options, B115200);
    options.c_cflag |= CLOCAL | CREAD;
    // CSIZE masks the whole size field, so it has to be cleared before CS8 is set.
    options.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    options.c_cflag |= CS8;
    options.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    options.c_iflag &= ~(INLCR | ICRNL | IGNCR | IXON | IXOFF | IXANY);
    options.c_iflag |= IGNPAR;
    options.c_oflag &= ~(OPOST | ONLCR | OCRNL);
    options.c_cc[VMIN] = 1;
    options.c_cc[VTIME] = 0;
    tcflush(fd, TCIOFLUSH);
    if (tcsetattr(fd, TCSANOW, &options) != 0) {
        std::printf("com : %s\n", std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

bool CBoardPacketReader::Feed(uint8_t byte, BoardPacket& packet)
{
    // The bytes 0x81 0x82 0x05 give one packet, type 0x82 with value 5: the second type byte
    // overwrites the first.
    if (byte & 0x80) {
        m_type = byte;
        m_haveType = true;
        return false;
    }
    if (!m_haveType)
        return false;
    m_haveType = false;
    packet.type = m_type;
    packet.value = byte;
    return true;
}

int CBoardPacketReader::ReadPacket(int fd, BoardPacket& packet)
{
    // Byte by byte, so that bytes of the next packet stay in the port for
    // the next wait.
    for (int i = 0; i < 2; ++i) {
        uint8_t byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        // An empty non-blocking port gives EAGAIN, which counts as no packet yet; a plain 0 means
        // the end.
        if (got == 0)
            return -1;
        if (got < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        if (Feed(byte, packet))
            return 1;
    }
    return 0;
}
