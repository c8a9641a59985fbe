// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A GPIO chip for the kernel tests whose lines are a program's in user space: while a process has
 * /dev/gpiorelay open, the chip RELAYLABEL is there, and each of its calls (a line taken or let
 * go, made an output or an input, driven or sampled) is handed to that process, stamped with the
 * guest's clock; a sample waits for the level it answers. When the process closes the device, or
 * dies, the chip goes away, whoever holds its lines. The guest kernel's own gpiolib and character
 * device stand in front of it, as they stand in front of a Raspberry Pi's chip. Test code: built
 * against the headers of the kernel the tests boot, loaded in the guest, never installed.
 */
#include <linux/fs.h>
#include <linux/gpio/driver.h>
#include <linux/ktime.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>
#include <linux/wait.h>

#include "relay.h"

#define QUEUED 4096 /* calls not yet read, at most */

static struct relaycall queue[QUEUED];
static unsigned int head, tail; /* the next to read, the next to write; they only grow */
static bool urgent;             /* a call waits for the model, or the queue is filling */
static bool present;            /* the model has the device, and the chip is there */
static bool answered;
static int answer;
static DEFINE_SPINLOCK(lock);
static DECLARE_WAIT_QUEUE_HEAD(model); /* the model waits for calls */
static DECLARE_WAIT_QUEUE_HEAD(chip);  /* a call waits for room, or for its answer */
static DEFINE_MUTEX(calls);            /* one call at a time */
static DEFINE_MUTEX(owner);            /* one model at a time */

static const char *const names[RELAYLINES] = {
	"GP0", "GP1", "GP2", "GP3", "GP4", "GP5", "GP6", "GP7",
	"GP8", "GP9", "GP10", "GP11", "GP12", "GP13", "GP14", "GP15",
};

static bool room(void)
{
	return !present || tail - head < QUEUED;
}

static bool done(void)
{
	return !present || answered;
}

/* Hands the call to the model; WAITS: until it answers, with what it answers. */
static int relay(u8 kind, unsigned int offset, int value, bool waits)
{
	int result = 0;

	mutex_lock(&calls);
	if (wait_event_killable(chip, room())) {
		result = -EINTR;
		goto out;
	}
	spin_lock(&lock);
	if (!present) {
		spin_unlock(&lock);
		result = -ENODEV;
		goto out;
	}
	queue[tail % QUEUED] = (struct relaycall){
		.stamp = ktime_get_ns(), .kind = kind, .offset = (u8)offset, .value = value != 0};
	tail++;
	answered = false;
	if (waits || tail - head >= QUEUED / 2)
		urgent = true;
	spin_unlock(&lock);
	if (urgent)
		wake_up_interruptible(&model);
	if (waits) {
		if (wait_event_killable(chip, done()))
			result = -EINTR;
		else
			result = present ? answer : -ENODEV;
	}
out:
	mutex_unlock(&calls);
	return result;
}

static int relay_request(struct gpio_chip *gc, unsigned int offset)
{
	return relay(RELAYREQUEST, offset, 0, true);
}

static void relay_free(struct gpio_chip *gc, unsigned int offset)
{
	relay(RELAYFREE, offset, 0, true);
}

static int relay_output(struct gpio_chip *gc, unsigned int offset, int value)
{
	return relay(RELAYOUTPUT, offset, value, false);
}

static int relay_input(struct gpio_chip *gc, unsigned int offset)
{
	return relay(RELAYINPUT, offset, 0, false);
}

static void relay_set(struct gpio_chip *gc, unsigned int offset, int value)
{
	relay(RELAYSET, offset, value, false);
}

static int relay_get(struct gpio_chip *gc, unsigned int offset)
{
	return relay(RELAYGET, offset, 0, true);
}

static struct gpio_chip relaychip = {
	.label = RELAYLABEL,
	.owner = THIS_MODULE,
	.base = -1,
	.ngpio = RELAYLINES,
	.names = names,
	.can_sleep = true,
	.request = relay_request,
	.free = relay_free,
	.direction_output = relay_output,
	.direction_input = relay_input,
	.set = relay_set,
	.get = relay_get,
};

static int relay_open(struct inode *inode, struct file *file)
{
	int ret;

	if (!mutex_trylock(&owner))
		return -EBUSY;
	spin_lock(&lock);
	head = tail = 0;
	urgent = answered = false;
	present = true;
	spin_unlock(&lock);
	ret = gpiochip_add_data(&relaychip, NULL);
	if (ret) {
		present = false;
		mutex_unlock(&owner);
	}
	return ret;
}

static int relay_release(struct inode *inode, struct file *file)
{
	/* The calls waiting fail, as on a chip that is gone; then it goes. */
	spin_lock(&lock);
	present = false;
	spin_unlock(&lock);
	wake_up_all(&chip);
	gpiochip_remove(&relaychip);
	mutex_unlock(&owner);
	return 0;
}

/* The calls queued, as many whole records as fit; waits until one of them waits for an answer. */
static ssize_t relay_read(struct file *file, char __user *to, size_t size, loff_t *at)
{
	unsigned int count, k;

	if (size < sizeof(struct relaycall))
		return -EINVAL;
	if (wait_event_interruptible(model, urgent))
		return -ERESTARTSYS;
	spin_lock(&lock);
	count = min_t(unsigned int, tail - head, size / sizeof(struct relaycall));
	spin_unlock(&lock);
	/* Only this reader moves head, and the calls only add after tail. */
	for (k = 0; k < count; k++)
		if (copy_to_user(to + k * sizeof(struct relaycall), &queue[(head + k) % QUEUED],
				 sizeof(struct relaycall)))
			return -EFAULT;
	spin_lock(&lock);
	head += count;
	if (head == tail)
		urgent = false;
	spin_unlock(&lock);
	wake_up_all(&chip);
	return count * sizeof(struct relaycall);
}

/* The answer to the call that waits. */
static ssize_t relay_write(struct file *file, const char __user *from, size_t size, loff_t *at)
{
	int value;

	if (size != sizeof(value))
		return -EINVAL;
	if (copy_from_user(&value, from, sizeof(value)))
		return -EFAULT;
	spin_lock(&lock);
	answer = value;
	answered = true;
	spin_unlock(&lock);
	wake_up_all(&chip);
	return size;
}

static const struct file_operations relayops = {
	.owner = THIS_MODULE,
	.open = relay_open,
	.release = relay_release,
	.read = relay_read,
	.write = relay_write,
	.llseek = noop_llseek,
};

static struct miscdevice relaydevice = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "gpiorelay",
	.fops = &relayops,
};

module_misc_device(relaydevice);
MODULE_DESCRIPTION("A GPIO chip relayed to a model in user space, for the kernel tests");
MODULE_LICENSE("GPL");
