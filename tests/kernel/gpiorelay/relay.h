/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * What the test module's GPIO chip (gpiorelay.c) and the adapter model behind it (gpiomodel.cpp)
 * say to each other through /dev/gpiorelay: the chip's calls, as records read from the device,
 * and the answer to a call that waits for one, a 32-bit int written to it.
 */
#ifndef GPIORELAY_RELAY_H
#define GPIORELAY_RELAY_H

#include <linux/types.h>

/* The chip's lines, named GP0 to GP15, under this label. */
#define RELAYLINES 16
#define RELAYLABEL "studio2-relay"

/*
 * One call of the chip. Request and free wait for the model's answer (0), and so does a get (the
 * level, or a negative errno the get fails with); a set and a change of direction do not, so that
 * a dump's line changes cost the guest no switch to the model each.
 */
enum relaykind {
	RELAYREQUEST = 'r', /* a consumer takes the line */
	RELAYFREE = 'f',    /* and lets it go */
	RELAYOUTPUT = 'o',  /* the line made an output, driven at value */
	RELAYINPUT = 'i',   /* the line made an input */
	RELAYSET = 's',     /* an output driven at value */
	RELAYGET = 'g',     /* the line sampled */
};

struct relaycall {
	__u64 stamp; /* the guest's clock (ktime_get_ns) when the chip was called */
	__u8 kind;
	__u8 offset;
	__u8 value;
	__u8 pad[5];
};

#endif
