/* Resource IDs shared by KVLPowerCtrl.rc and the program. Plain defines, so
   that windres's preprocessor reads this as well as the compiler does. */
#ifndef KVL_RESOURCE_H
#define KVL_RESOURCE_H

/* The shell shows a file's first icon group: the program file icon keeps the
   lowest ID. */
#define IDI_PROGRAM 1
/* The window's icon, and the tray's until the first switch. */
#define IDI_APP 2
/* The tray after a switch to the low (power-saving) scheme. */
#define IDI_LOW 3
/* The tray after a switch to the high scheme. */
#define IDI_HIGH 4

#endif
