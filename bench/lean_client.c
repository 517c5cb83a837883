/* The lean client: the protocol as a minimal program speaks it, the yardstick that scripts/bench
 * holds varno-tool's own cost against.
 *
 *   varno-bench-lean-client PORT version        prints the firmware version
 *   varno-bench-lean-client PORT flash IMAGE    erase, 128-byte writes at 0x30000, reset request
 *
 * It opens the port raw at 115200 8N1, recovers the MCU's link state (259 refusals in a row),
 * then makes each request/reply exchange with every byte acknowledged singly: one write, one
 * poll, one read per byte. No logging, no port checks, no progress, no stop handling; only what
 * the protocol itself needs (resending a refused byte, waiting for the start of a frame, the
 * MCU's error replies) and a non-zero status when an exchange fails. */

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifndef VARNO_API_KEY_HEX
#error "VARNO_API_KEY_HEX must be defined by the build (8 hex digits in wire order)"
#endif

enum { SOF = 0x01, ACK = 0x0D, NACK = 0x07 };
enum { KIND_VERSION = 0x03, KIND_RESET_PENDING = 0x14, KIND_ERASE = 0x15, KIND_WRITE = 0x16 };
enum { ATTEMPTS = 100, RECOVERY_RUN = 259, RECOVERY_BUDGET = 1026, READ_TIMEOUT_MS = 1000 };
enum { FLASH_OFFSET = 0x30000, CHUNK_SIZE = 128, MAX_PAYLOAD = 255 };

static int port = -1;
static uint8_t api_key[4];

static int fail(const char *what) {
  fprintf(stderr, "varno-bench-lean-client: %s\n", what);
  return -1;
}

static uint8_t crc8_smbus(const uint8_t *bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (uint8_t)((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

/* One byte from the port within the read time-out; -1 on a time-out or an error. */
static int read_byte(void) {
  for (;;) {
    struct pollfd waiting = {port, POLLIN, 0};
    const int ready = poll(&waiting, 1, READ_TIMEOUT_MS);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) return -1;
    uint8_t byte;
    const ssize_t got = read(port, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? byte : -1;
  }
}

static int write_byte(uint8_t byte) {
  for (;;) {
    const ssize_t put = write(port, &byte, 1);
    if (put == 1) return 0;
    if (put < 0 && errno == EINTR) continue;
    return -1;
  }
}

/* A byte sent until the MCU takes it: a refusal, another answer or none is one attempt. */
static int send_byte(uint8_t byte) {
  for (int attempt = 0; attempt <= ATTEMPTS; ++attempt) {
    if (write_byte(byte) != 0) return fail("write failed");
    if (read_byte() == ACK) return 0;
  }
  return fail("too many refusals");
}

/* A byte received and answered: refused when `expected` is given and it is another byte. */
static int receive_byte(int expected) {
  for (int attempt = 0; attempt <= ATTEMPTS; ++attempt) {
    const int byte = read_byte();
    if (byte < 0) continue;
    const int wanted = expected < 0 || byte == expected;
    if (write_byte(wanted ? ACK : NACK) != 0) return fail("write failed");
    if (wanted) return byte;
  }
  return fail("no byte received");
}

static int recover(void) {
  if (tcflush(port, TCIFLUSH) != 0) return fail("tcflush failed");
  int run = RECOVERY_RUN;
  for (int budget = RECOVERY_BUDGET; --budget > 0;) {
    if (write_byte(ACK) != 0) return fail("write failed");
    const int answer = read_byte();
    if (answer < 0) return fail("no answer");
    if (answer != NACK) {
      run = RECOVERY_RUN;
    } else if (--run == 0) {
      return 0;
    }
  }
  return fail("cannot recover the MCU");
}

/* One request and its reply, whose payload goes to `reply` (room for MAX_PAYLOAD bytes).
 * Returns the reply's payload length, or -1. */
static int exchange(uint8_t kind, const uint8_t *payload, size_t length, uint8_t *reply) {
  uint8_t frame[4 + MAX_PAYLOAD];
  frame[0] = SOF;
  frame[2] = (uint8_t)length;
  frame[3] = kind;
  if (length > 0) memcpy(frame + 4, payload, length);
  frame[1] = crc8_smbus(frame + 2, length + 2);
  for (size_t i = 0; i < length + 4; ++i) {
    if (send_byte(frame[i]) != 0) return -1;
  }
  int header[3];
  if (receive_byte(SOF) < 0) return -1;
  for (int i = 0; i < 3; ++i) {
    if ((header[i] = receive_byte(-1)) < 0) return -1;
  }
  for (int i = 0; i < header[1]; ++i) {
    const int byte = receive_byte(-1);
    if (byte < 0) return -1;
    reply[i] = (uint8_t)byte;
  }
  if ((header[2] & 0xF8) == 0x18) return fail("error reply from the MCU");
  return header[1];
}

static int open_port(const char *path) {
  port = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port < 0) return fail("cannot open the port");
  struct termios settings;
  if (tcgetattr(port, &settings) != 0) return fail("tcgetattr failed");
  cfmakeraw(&settings);
  settings.c_cflag = (settings.c_cflag & ~(tcflag_t)(CSIZE | PARENB | CSTOPB | CRTSCTS)) | CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, B115200);
  cfsetospeed(&settings, B115200);
  if (tcsetattr(port, TCSANOW, &settings) != 0) return fail("tcsetattr failed");
  const int flags = fcntl(port, F_GETFL);
  if (flags < 0 || fcntl(port, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail("fcntl failed");
  return 0;
}

static void put_le32(uint8_t *out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)(value >> (8 * i));
}

static int version(void) {
  uint8_t reply[MAX_PAYLOAD];
  const int length = exchange(KIND_VERSION, NULL, 0, reply);
  if (length < 0) return -1;
  if (length < 3) return fail("short version reply");
  printf("%u.%u.%u\n", reply[0], reply[1], reply[2]);
  return 0;
}

static uint8_t *read_image(const char *path, size_t *size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return NULL;
  uint8_t *bytes = malloc(status.st_size > 0 ? (size_t)status.st_size : 1);
  size_t done = 0;
  while (bytes != NULL && done < (size_t)status.st_size) {
    const ssize_t got = read(fd, bytes + done, (size_t)status.st_size - done);
    if (got <= 0) {
      free(bytes);
      bytes = NULL;
    } else {
      done += (size_t)got;
    }
  }
  close(fd);
  *size = done;
  return bytes;
}

static int flash(const char *image_path) {
  size_t size = 0;
  uint8_t *image = read_image(image_path, &size);
  if (image == NULL) return fail("cannot read the image");
  uint8_t request[MAX_PAYLOAD];
  uint8_t reply[MAX_PAYLOAD];
  memcpy(request, api_key, 4);
  put_le32(request + 4, FLASH_OFFSET);
  put_le32(request + 8, (uint32_t)size);
  int status = exchange(KIND_ERASE, request, 12, reply) < 0 ? -1 : 0;
  for (size_t at = 0; status == 0 && at < size; at += CHUNK_SIZE) {
    const size_t chunk = size - at < CHUNK_SIZE ? size - at : CHUNK_SIZE;
    put_le32(request + 4, (uint32_t)(FLASH_OFFSET + at));
    memcpy(request + 8, image + at, chunk);
    if (exchange(KIND_WRITE, request, 8 + chunk, reply) < 0) status = -1;
  }
  if (status == 0 && exchange(KIND_RESET_PENDING, NULL, 0, reply) < 0) status = -1;
  free(image);
  return status;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

int main(int argc, char **argv) {
  const char *key = VARNO_API_KEY_HEX;
  for (int i = 0; i < 4; ++i) api_key[i] = (uint8_t)(hex_digit(key[2 * i]) << 4 | hex_digit(key[2 * i + 1]));
  const int is_version = argc == 3 && strcmp(argv[2], "version") == 0;
  const int is_flash = argc == 4 && strcmp(argv[2], "flash") == 0;
  if (!is_version && !is_flash) {
    fprintf(stderr, "usage: varno-bench-lean-client PORT version | PORT flash IMAGE\n");
    return 2;
  }
  if (open_port(argv[1]) != 0 || recover() != 0) return 1;
  const int status = is_version ? version() : flash(argv[3]);
  close(port);
  return status == 0 ? 0 : 1;
}
