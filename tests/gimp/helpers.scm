; helpers.scm - what the GIMP cases do inside GIMP (Script-Fu): open an
; image, make a selection whose coverage is known byte for byte, save a
; drawable as PNG. gimp_test.sh loads it before each case's own script.

(define (open-image path) (car (gimp-file-load RUN-NONINTERACTIVE path path)))

(define (active image) (car (gimp-image-get-active-drawable image)))

; Transparent pixels keep their colour: the module wrote it.
(define (save-drawable image drawable path)
  (file-png-save2 RUN-NONINTERACTIVE image drawable path path 0 9 0 0 0 0 0 0 1))

; The selection GIMP makes from the alpha of an image file's pixels: their
; alpha bytes become the selection's coverage as they are.
(define (select-alpha-of image path)
  (let* ((keep (active image))
         (holder (car (gimp-file-load-layer RUN-NONINTERACTIVE image path))))
    (gimp-image-insert-layer image holder 0 -1)
    (gimp-image-select-item image CHANNEL-OP-REPLACE holder)
    (gimp-image-remove-layer image holder)
    (gimp-image-set-active-layer image keep)))

; An image of its own holding the file's pixels as one layer at (x, y) of a
; canvas of w x h.
(define (offset-image path w h x y)
  (let* ((image (car (gimp-image-new w h RGB)))
         (layer (car (gimp-file-load-layer RUN-NONINTERACTIVE image path))))
    (gimp-image-insert-layer image layer 0 -1)
    (gimp-layer-set-offsets layer x y)
    image))
